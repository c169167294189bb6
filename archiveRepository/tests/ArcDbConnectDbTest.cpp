// Connection by alias against the stand-in server, and the repository base's messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <list>

#include "Files.h"
#include "ArcDbConnect.h"
#include "ArcQcrRep.h"
#include "ArcTestHome.h"
#include "DbServer.h"

namespace {

// Gives one server two names, so that a test can tell from dbServer() which credentials line was
// used.
testsupport::DbServer::Options qcOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {ARC_TEST_SCHEMA_DIR "/qc.sql"};
  o.serverNames = {"TESTSRV", "OTHERSRV"};
  o.database = "qc";
  return o;
}

class ArcDbConnectTest : public ::testing::Test {
 protected:
  // Builds one credentials line of four fields (server, database, user, enciphered password), or
  // five when an alias is given. The number of fields decides in readConnectKeys whether a line
  // belongs to an alias.
  std::string line(const char* server, const char* user, const std::string& pw,
                   const char* alias = nullptr) {
    std::string l = std::string(server) + " qc " + user + " " + ArcTestHome::encipher(pw);
    if (alias) l += std::string(" ") + alias;
    return l + "\n";
  }
  std::string good(const char* server, const char* alias = nullptr) {
    return line(server, db_.user().c_str(), db_.password(), alias);
  }

  testsupport::DbServer db_{qcOptions()};
  ArcTestHome home_;
  // Unset for each test, so that a value from the caller's environment cannot change the order of
  // the candidates. A test that needs one sets its own ScopedEnv on top, which ends before this
  // one.
  ScopedEnv dsquery_{"DSQUERY", nullptr};
};

TEST_F(ArcDbConnectTest, AnAliasLineExcludesTheLinesWithoutAlias) {
  // Only the middle line carries the alias asked for. The first has none and the last has another,
  // and both hold a wrong login, so picking either would also show in the connect below.
  home_.writeDbrc("# comment\n\n" + line("TESTSRV", "nobody", "wrong") +
                  good("OTHERSRV", "arcalias") + line("TESTSRV", "nobody", "wrong", "other"));
  std::list<ArcDbConnect::ConnectKeys> keys;
  ZelCString msg;
  ASSERT_EQ(ArcDbConnect::readConnectKeys("arcalias", keys, msg), 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front().server, "OTHERSRV");
  // The file holds the enciphered form, so equality with the plain password shows that
  // readConnectKeys deciphers it.
  EXPECT_EQ(keys.front().passwd, db_.password().c_str());

  SybaseConnection conn;
  ASSERT_EQ(ArcDbConnect::connect("arcalias", conn, msg), 0) << msg;
  EXPECT_TRUE(conn.isConnected());
  EXPECT_EQ(ArcDbConnect::dbServer(), "OTHERSRV");
  EXPECT_EQ(ArcDbConnect::dbName(), "qc");
  conn.disconnect();
}

TEST_F(ArcDbConnectTest, WithoutAliasLineEveryFourFieldLineIsTriedDsqueryFirst) {
  // With DSQUERY naming OTHERSRV, b moves to the front, while a and c keep their file order behind
  // it. The line of d is left out because it has an alias, even though that alias was not asked
  // for: hence "bac".
  home_.writeDbrc(line("TESTSRV", "a", "x") + line("OTHERSRV", "b", "x") +
                  line("TESTSRV", "c", "x") + line("OTHERSRV", "d", "x", "elsewhere"));
  ScopedEnv ds("DSQUERY", "OTHERSRV");
  std::list<ArcDbConnect::ConnectKeys> keys;
  ZelCString msg;
  ASSERT_EQ(ArcDbConnect::readConnectKeys("nosuchalias", keys, msg), 0);
  std::string users;
  for (const auto& k : keys) users += k.user.str();
  EXPECT_EQ(users, "bac");
}

TEST_F(ArcDbConnectTest, AFailingCandidateIsFollowedByTheNext) {
  // The first login is refused and the second line works, so dbServer() has to name the server of
  // the candidate that succeeded, not of the first one tried.
  home_.writeDbrc(line("TESTSRV", "nobody", "wrong") + good("OTHERSRV"));
  SybaseConnection conn;
  ZelCString msg;
  ASSERT_EQ(ArcDbConnect::connect("any", conn, msg), 0) << msg;
  EXPECT_EQ(ArcDbConnect::dbServer(), "OTHERSRV");
  conn.disconnect();
}

TEST_F(ArcDbConnectTest, WhenAllFailTheLastDatabaseMessageIsReturned) {
  home_.writeDbrc(line("TESTSRV", "nobody", "wrong") + line("OTHERSRV", "nobody", "wrong"));
  SybaseConnection conn;
  ZelCString msg;
  EXPECT_EQ(ArcDbConnect::connect("any", conn, msg), -1);
  EXPECT_FALSE(conn.isConnected());
  // The word comes from the database's message text. The two fixed texts for file errors, checked
  // in the next test, do not contain it.
  EXPECT_TRUE(msg.contains("Severity")) << msg;
}

TEST_F(ArcDbConnectTest, FileErrorsAreReported) {
  SybaseConnection conn;
  ZelCString msg;
  // Nothing has been written to the fixture's HOME yet, so there is no file to open.
  EXPECT_EQ(ArcDbConnect::connect("any", conn, msg), -1);
  EXPECT_EQ(msg, "Error opening db connection file");

  // The second line has three fields, one short of the four that a candidate needs, so no entry is
  // left.
  home_.writeDbrc("# only a comment\nTESTSRV qc short\n");
  EXPECT_EQ(ArcDbConnect::connect("any", conn, msg), -1);
  EXPECT_EQ(msg, "No valid entries in db connection file");

  // Readable by others: the file must not be trusted.
  home_.writeDbrc(good("TESTSRV"));
  ::chmod((home_.path() + "/.dbrc").c_str(), 0644);
  // Cleared so that the text checked below can only come from this call. The credentials
  // themselves are valid, which leaves the 0644 mode as the reason for the failure.
  msg = "";
  EXPECT_EQ(ArcDbConnect::connect("any", conn, msg), -1);
  EXPECT_TRUE(msg.contains(".dbrc")) << msg;
  EXPECT_FALSE(conn.isConnected());
}

TEST_F(ArcDbConnectTest, WithoutHomeTheWorkingDirectoryFileIsRead) {
  testsupport::TempDir cwd("arc-cwd");
  testsupport::writeFileAtomically(cwd.file(".dbrc"), good("TESTSRV"), 0600);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  // Declared outside the block and checked only after the second chdir, so that a failed connect
  // does not leave later tests in the temporary directory.
  int rc;
  {
    // Hides the HOME that the fixture set. The end of the block puts the fixture's value back,
    // before home_ restores the caller's.
    ScopedEnv noHome("HOME", nullptr);
    SybaseConnection conn;
    ZelCString msg;
    rc = ArcDbConnect::connect("any", conn, msg);
    conn.disconnect();
  }
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(rc, 0);
}

TEST_F(ArcDbConnectTest, ExplicitCredentialsTakeTheServerFromDsqueryWhenEmpty) {
  ScopedEnv ds("DSQUERY", "OTHERSRV");
  SybaseConnection conn;
  ZelCString msg;
  ASSERT_EQ(ArcDbConnect::connect(db_.user(), db_.password(), "", "qc", conn, msg), 0) << msg;
  EXPECT_EQ(ArcDbConnect::dbServer(), "OTHERSRV");
  conn.disconnect();
}

TEST_F(ArcDbConnectTest, TheConnectMessageStaysUntilTheFirstOperation) {
  home_.writeDbrc(good("TESTSRV", "qcalias"));
  ArcQcrRep rep("qcalias");
  ASSERT_TRUE(rep.isValid());
  // A successful connect leaves its own text as the message, and a later failing operation
  // replaces it.
  EXPECT_EQ(rep.getErrorMsg(),
            ("Connected to server TESTSRV and database qc as user " + db_.user()).c_str());

  // Makes the lookup's statement on this table fail with message 208 at severity 16. The lookup
  // then returns 1, leaves the caller's context as it was and sets the error flag.
  db_.failNext("observation_context", 208, 16);
  ZelCString context = "old", ins = "I", mode = "M", tech = "T";
  EXPECT_EQ(rep.getQcContext(context, ins, mode, tech), 1);
  EXPECT_EQ(context, "old");
  EXPECT_EQ(rep.getErrorFlag(), 1);
  EXPECT_TRUE(rep.getErrorMsg().contains("208")) << rep.getErrorMsg();
  EXPECT_TRUE(rep.getErrorMsg().contains("Severity 16")) << rep.getErrorMsg();
  rep.getConnection().disconnect();
}

TEST_F(ArcDbConnectTest, AFailedConnectionLeavesItsReasonInTheMessage) {
  // A refused login does not throw from the constructor, so callers have to ask isValid() before
  // using the repository.
  ArcQcrRep rep(std::string("nobody"), std::string("wrong"), std::string("TESTSRV"),
                std::string("qc"));
  EXPECT_FALSE(rep.isValid());
  EXPECT_TRUE(rep.getErrorMsg().contains("Severity")) << rep.getErrorMsg();
}

TEST_F(ArcDbConnectTest, MessagesAfterTheLastRepositoryIsGoneAreDropped) {
  {
    // This repository is destroyed before the second connection provokes an error, so the server's
    // message arrives when no repository exists to hold it. The connection must survive that.
    ArcQcrRep rep(db_.user(), db_.password(), std::string("TESTSRV"), std::string("qc"));
    ASSERT_TRUE(rep.isValid());
    rep.getConnection().disconnect();
  }
  SybaseConnection conn;
  ASSERT_TRUE(conn.connect(db_.serverName().c_str(), db_.user().c_str(), db_.password().c_str()));
  db_.failNext("observation_context", 208, 16);
  SybaseResultSet rs = conn.execute("SELECT context FROM observation_context");
  while (rs.hasResultSet()) {
    if (!rs.commandSucceeded()) break;
  }
  EXPECT_TRUE(conn.isConnected());
  conn.disconnect();
}

}  // namespace
