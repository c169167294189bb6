// The test fixture's own promises: journal, fault injection, restart, conf.
#include <sys/stat.h>

#include <cstdlib>

#include "ServerTestBase.h"
#include "Files.h"
#include "TempDir.h"

using testsupport::BatchOutcome;
using testsupport::DbServer;
using testsupport::TdsClient;

namespace {

using FixtureTest = ServerTest;

TEST_F(FixtureTest, QueryReturnsTabSeparatedRowsAndThrowsOnFailure) {
  server_.query("create table q (k int, v varchar(10) null)");
  server_.query("insert q values (1, 'one') insert q values (2, null)");
  EXPECT_EQ(server_.query("select k, v from q order by k"),
            (std::vector<std::string>{"1\tone", "2\tNULL"}));
  // A failed statement is reported by an exception, so a caller cannot mistake it for a query that
  // found no rows.
  EXPECT_THROW(server_.query("select * from nosuchtable"), std::runtime_error);
}

TEST_F(FixtureTest, JournalHoldsEachBatchAndTheSqlItBecame) {
  auto c = connect();
  // The journal is the server's, not this connection's, so the spid is needed to pick out the
  // entries that belong here.
  int spid = std::stoi(c->scalar("select @@spid"));
  ok(*c, "create table jt (k int)\ninsert jt values (1)");
  bool batch = false, sql = false, values = false;
  for (const auto& e : server_.journal()) {
    if (e.spid != spid) continue;
    // A literal bound as a parameter is shown in its place.
    if (e.kind == "sql" && e.text.find("jt") != std::string::npos &&
        e.text.find("VALUES (1)") != std::string::npos)
      values = true;
    // The text must match to the letter, line break included, so the batch has to be recorded
    // whole and as it was sent.
    if (e.kind == "batch" && e.text == "create table jt (k int)\ninsert jt values (1)")
      batch = true;
    if (e.kind == "sql" && e.text.find("jt") != std::string::npos &&
        e.text.find("INSERT") != std::string::npos)
      sql = true;
    // The keyword counts in lower case too, so this flag does not depend on how the statement is
    // spelled when it is run.
    if (e.kind == "sql" && e.text.find("insert") != std::string::npos &&
        e.text.find("jt") != std::string::npos)
      sql = true;
  }
  EXPECT_TRUE(batch);
  EXPECT_TRUE(sql);
  EXPECT_TRUE(values);
}

TEST_F(FixtureTest, FailNextFailsOnlyTheNextMatchingStatement) {
  auto c = connect();
  ok(*c, "create table ft (k int)");
  // Arms a single failure with the given message number and severity; 1205 is the number clients
  // know as a deadlock.
  server_.failNext("insert", 1205, 13);
  BatchOutcome o = c->run("insert ft values (1)");
  EXPECT_FALSE(o.execOk);
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages[0].number, 1205);
  EXPECT_EQ(o.messages[0].severity, 13);
  ok(*c, "insert ft values (2)");
  // A count of 1 covers both inserts: the failed one stored nothing and the second went through.
  EXPECT_EQ(c->scalar("select count(*) from ft"), "1");
}

TEST_F(FixtureTest, DropSessionKillsOnlyThatConnection) {
  auto victim = connect();
  auto bystander = connect();
  server_.dropSession(std::stoi(victim->scalar("select @@spid")));
  // The outcome is ignored on purpose. The client library notices a lost connection only when it
  // uses it, so a command has to be tried before DBDEAD can tell.
  victim->run("select 1");
  EXPECT_TRUE(DBDEAD(victim->handle()));
  EXPECT_EQ(bystander->scalar("select 1"), "1");
}

TEST_F(FixtureTest, RestartKeepsPortAndData) {
  int port = server_.port();
  server_.query("create table kept (k int) insert kept values (7)");
  // The table is made before this point and read after it, so the row must come from what was
  // stored on disk.
  server_.restart();
  EXPECT_EQ(server_.port(), port);
  EXPECT_EQ(server_.query("select k from kept"), std::vector<std::string>{"7"});
}

TEST(FixtureOptions, ServerNamesAndDefaultDatabase) {
  testsupport::TempDir schemas("schemas");
  testsupport::writeFileAtomically(schemas.file("obs.sql"), "create table obs_t (k int)\ngo\n");
  DbServer::Options options;
  // The script's file name gives the database its name: obs.sql is loaded into obs, which is then
  // chosen as the default below.
  options.schemaFiles = {schemas.file("obs.sql")};
  options.serverNames = {"FIRSTSRV", "SECONDSRV"};
  options.database = "obs";
  DbServer server(options);
  EXPECT_EQ(server.serverName(), "FIRSTSRV");
  struct stat st {};
  ASSERT_EQ(::stat((server.dir() + "/logins").c_str(), &st), 0);
  // The mask 077 keeps the permission bits of group and others. Mode 0600 gives 0, while 0644
  // would give 044.
  EXPECT_EQ(st.st_mode & 077, 0u);
  // Both names must lead to the same server, and to the default database without a use command.
  for (const char* name : {"FIRSTSRV", "SECONDSRV"}) {
    TdsClient::Login l;
    l.server = name;
    l.user = server.user();
    l.password = server.password();
    auto c = TdsClient::connect(l);
    EXPECT_STREQ(dbname(c->handle()), "obs") << name;
    EXPECT_EQ(c->scalar("select count(*) from obs_t"), "0") << name;
  }
  // FREETDS alone (the base directory of etc/freetds.conf) finds the server too.
  std::string conf = std::getenv("FREETDSCONF");
  ::unsetenv("FREETDSCONF");
  TdsClient::Login l;
  l.server = "SECONDSRV";
  l.user = server.user();
  l.password = server.password();
  // FREETDSCONF would take precedence, so it is unset for this attempt and put back afterwards for
  // later tests in the process. A failed EXPECT does not leave the function, so the variable is
  // restored in that case too.
  EXPECT_NE(TdsClient::tryConnect(l, nullptr, nullptr), nullptr);
  ::setenv("FREETDSCONF", conf.c_str(), 1);
}

}  // namespace
