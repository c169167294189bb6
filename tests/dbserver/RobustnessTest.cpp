// The server against hostile and broken clients, runaway statements and a shortage
// of descriptors: it survives, bounds what each costs, stops work when asked, and
// keeps serving everyone else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "DbServer.h"
#include "Files.h"
#include "RawTdsConnection.h"
#include "TdsClient.h"
#include "TempDir.h"
#include "WaitFor.h"

using namespace std::chrono_literals;
using testsupport::BatchOutcome;
using testsupport::DbServer;
using testsupport::TdsClient;

namespace {

using Clock = std::chrono::steady_clock;

TdsClient::Login loginOf(const DbServer& s) {
  TdsClient::Login l;
  l.server = s.serverName();
  l.user = s.user();
  l.password = s.password();
  return l;
}

// A later statement can fail although the execute step went well, so results and messages are
// checked too. Messages of severity 10 or less are informational and do not count as failures.
bool succeeded(const BatchOutcome& o) {
  bool good = o.execOk;
  for (const auto& rs : o.results) good = good && rs.ok;
  for (const auto& m : o.messages) good = good && m.severity <= 10;
  return good;
}

// A table whose three-way cross join runs for minutes.
void makeLongJoin(TdsClient& c) {
  // Keys run from 0 to 999, so the three-way join has 10^9 combinations. One transaction around
  // the inserts saves a thousand separate commits. A failing ASSERT here leaves this helper but
  // does not stop the calling test.
  std::string batch = "create table n (k int not null) begin tran ";
  for (int i = 0; i < 1000; ++i) batch += "insert n values (" + std::to_string(i) + ") ";
  ASSERT_TRUE(succeeded(c.run(batch + "commit tran")));
}
const char* const LONG_JOIN = "select count(*) from n a, n b, n c";

// Matches the start of the status, so trailing blanks do no harm. The question goes through the
// server object because the session being watched is busy with its own statement.
bool isRunning(DbServer& s, int spid) {
  auto rows =
      s.query("select status from master..sysprocesses where spid = " + std::to_string(spid));
  return !rows.empty() && rows[0].find("running") == 0;
}

bool isGone(DbServer& s, int spid) {
  return s.query("select spid from master..sysprocesses where spid = " + std::to_string(spid))
      .empty();
}

// CPU time (user + system) of a process so far, in clock ticks.
long cpuTicks(int pid) {
  std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  // The process name in parentheses may itself contain blanks or brackets, so parsing starts after
  // the last ')'. Skipping ") " lands on field 3, which is why the loop counts from 3 to reach
  // user time at 14 and system time at 15.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Counts occurrences, which equals lines as long as the text appears once in a line.
int countLines(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The launcher is a command that runs the server under limits, such as prlimit; its closing "--"
// ends the launcher's own options.
DbServer::Options withArgs(std::vector<std::string> serveArgs,
                           std::vector<std::string> launcher = {}) {
  DbServer::Options o;
  o.serveArgs = std::move(serveArgs);
  o.launcher = std::move(launcher);
  return o;
}

}  // namespace

TEST(DbServerRobustness, HostileInputLeavesTheServerAndOtherSessionsIntact) {
  DbServer server(
      withArgs({"--login-timeout", "1000"}, {"/usr/bin/prlimit", "--as=4000000000", "--"}));
  auto keeper = TdsClient::connect(loginOf(server));
  ASSERT_TRUE(succeeded(keeper->run("create table kept (k int not null)")));
  // This transaction stays open through all the cases below, so a server restart or a lost session
  // would show up as a changed @@trancount.
  ASSERT_TRUE(succeeded(keeper->run("begin tran insert kept values (1)")));

  std::string login = RawTdsConnection::loginRecord(server.user(), server.password());
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(16);
  std::string noise(4000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  std::string oversized;  // a login that never ends: packets without the last bit
  // Eight bodies of 504 bytes make 4032, far more than the roughly 600 of a login record.
  for (int i = 0; i < 8; ++i)
    oversized += RawTdsConnection::packet(0x02, false, std::string(504, 'x'));

  // The login timeout is 1000 ms. Cases with 500 ms must therefore be refused on their content,
  // before the timeout could close them, while 3000 ms leaves room for the timeout to do it.
  struct Case {
    const char* what;
    bool loggedIn;      // log in properly first
    std::string bytes;  // then send these
    bool closes;        // the server must close the connection
    std::chrono::milliseconds within;
  } cases[] = {
      {"a packet shorter than its header", false,
       std::string("\x02\x01\x00\x04\x00\x00\x00\x00", 8), true, 500ms},
      {"a packet of 65535 bytes that never comes", false,
       std::string("\x02\x00\xff\xff\x00\x00\x00\x00", 8) + "abc", true, 3000ms},
      {"a login larger than a login record", false, oversized, true, 500ms},
      {"a login cut short", false, RawTdsConnection::packet(0x02, false, login.substr(0, 504)),
       true, 3000ms},
      {"nothing at all", false, "", true, 3000ms},
      {"a 7.x pre-login probe", false, RawTdsConnection::packet(0x12, true, "\x00\x00"), true,
       500ms},
      {"random bytes after the login", true, noise, false, 0ms},
      {"a packet shorter than its header after the login", true,
       std::string("\x0f\x01\x00\x02\x00\x00\x00\x00", 8), true, 500ms},
  };
  for (const Case& c : cases) {
    RawTdsConnection raw(server.port());
    if (c.loggedIn) {
      ASSERT_TRUE(raw.login(server.user(), server.password())) << c.what;
    }
    const auto start = Clock::now();
    // The result is ignored because the server may close the connection while bytes are still
    // going out.
    raw.send(c.bytes);
    if (c.closes) {
      // closedWithin() drops whatever the server sends first, so an error reply before the close
      // is accepted.
      EXPECT_TRUE(raw.closedWithin(c.within)) << c.what;
      EXPECT_LT(Clock::now() - start, c.within + 500ms) << c.what;
    }
    // Everyone else is still served, and the open transaction is still open.
    auto other = TdsClient::tryConnect(loginOf(server), nullptr, nullptr);
    ASSERT_TRUE(other) << c.what;
    EXPECT_EQ(other->scalar("select 1"), "1") << c.what;
    EXPECT_EQ(keeper->scalar("select @@trancount"), "1") << c.what;
  }

  // A deep batch over a raw connection is refused, and the connection goes on.
  RawTdsConnection raw(server.port());
  ASSERT_TRUE(raw.login(server.user(), server.password()));
  std::string deep = "select " + std::string(10000, '(') + "1" + std::string(10000, ')');
  // The text has 20008 bytes; with 6 bytes of token, length and status the payload is 20014, which
  // goes out as 40 packets. The server has to join them before it can judge the nesting.
  ASSERT_TRUE(raw.send(RawTdsConnection::languageRequest(deep)));
  // Reading the refusal to its end matters: leftovers would be taken for the answer to the next
  // request.
  EXPECT_NE(raw.readMessage().find("nested too deeply"), std::string::npos);
  ASSERT_TRUE(raw.send(RawTdsConnection::languageRequest("select 'still here'")));
  EXPECT_NE(raw.readMessage().find("still here"), std::string::npos);

  ASSERT_TRUE(succeeded(keeper->run("insert kept values (2) commit tran")));
  // Both rows, one from before the hostile cases and one from after, must have been committed by
  // the same transaction.
  EXPECT_EQ(keeper->scalar("select count(*) from kept"), "2");
}

TEST(DbServerRobustness, RefusedLoginsAreSlowedAndGoodOnesAreNot) {
  DbServer server;
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) {
    // Each attempt uses a new connection, so the growing delay cannot be tied to a single
    // connection.
    RawTdsConnection raw(server.port());
    EXPECT_FALSE(raw.login(server.user(), "wrong" + std::to_string(i)));
  }
  // 50 + 100 + 200 + 400 + 800 ms at the least.
  EXPECT_GE(Clock::now() - start, 1500ms);
  const auto good = Clock::now();
  RawTdsConnection raw(server.port());
  EXPECT_TRUE(raw.login(server.user(), server.password()));
  // Another doubling would cost 1600 ms, so this bound fails if a correct password is made to wait
  // like a sixth wrong one.
  EXPECT_LT(Clock::now() - good, 1000ms);
}

TEST(DbServerRobustness, OutOfDescriptorsTheServerBacksOffAndRecovers) {
  // 70 connections against a limit of 48 descriptors are sure to exhaust it. The long login
  // timeout keeps the silent connections from being dropped during the measurement.
  DbServer server(
      withArgs({"--login-timeout", "60000"}, {"/usr/bin/prlimit", "--nofile=48", "--"}));
  std::vector<std::unique_ptr<RawTdsConnection>> hogs;
  // The kernel completes connections the server cannot accept (the backlog).
  for (int i = 0; i < 70; ++i) hogs.push_back(std::make_unique<RawTdsConnection>(server.port()));
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return testsupport::readFile(server.logPath()).find("pausing") != std::string::npos; },
      5s));
  // Over a window of a second the server stays nearly idle and logs once at most.
  const long before = cpuTicks(server.pid());
  std::this_thread::sleep_for(1s);  // a measuring window, not a wait for an event
  const long ticks = cpuTicks(server.pid()) - before;
  // At 100 ticks a second the bound is 20 ticks. A loop that retried accept without a pause would
  // burn close to the full 100.
  EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 5) << "CPU ticks in one second";
  // The count covers the log since the server started, not just the measured second.
  EXPECT_LE(countLines(testsupport::readFile(server.logPath()), "accept:"), 2);

  // Destroying the objects closes their sockets. The server still has to notice that and free its
  // descriptors, so the login is retried until it works.
  hogs.clear();
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return TdsClient::tryConnect(loginOf(server), nullptr, nullptr) != nullptr; }, 10s));
}

TEST(DbServerRobustness, CancelAndDisconnectStopTheRunningStatement) {
  DbServer server;
  auto c = TdsClient::connect(loginOf(server));
  makeLongJoin(*c);
  DBPROCESS* p = c->handle();
  // Has to be asked now, since the session cannot answer once the join is running on it.
  const int spid = std::stoi(c->scalar("select @@spid"));

  ASSERT_EQ(dbcmd(p, LONG_JOIN), SUCCEED);
  // dbsqlsend returns without waiting for the result, unlike dbsqlexec, which leaves this thread
  // free to watch the statement and cancel it.
  ASSERT_EQ(dbsqlsend(p), SUCCEED);
  // Without this wait the cancel could arrive before the join has started and would prove nothing.
  ASSERT_TRUE(testsupport::waitFor([&] { return isRunning(server, spid); }, 5s));
  const auto start = Clock::now();
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_LT(Clock::now() - start, 2s);
  // The session must be usable again, with nothing left over from the cancelled reply.
  EXPECT_EQ(c->scalar("select 'next'"), "next");

  RawTdsConnection raw(server.port());
  ASSERT_TRUE(raw.login(server.user(), server.password()));
  ASSERT_TRUE(raw.send(RawTdsConnection::languageRequest("select @@spid")));
  ASSERT_FALSE(raw.readMessage().empty());
  ASSERT_TRUE(raw.send(RawTdsConnection::languageRequest(LONG_JOIN)));
  int rawSpid = 0;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        auto rows =
            server.query("select spid from master..sysprocesses where program_name = 'rawclient'");
        // loginRecord() sets the program name to "rawclient", which is how the raw session's
        // number is found without parsing its reply.
        if (!rows.empty()) rawSpid = std::stoi(rows[0]);
        return rawSpid > 0 && isRunning(server, rawSpid);
      },
      5s));
  ::shutdown(raw.fd(), SHUT_RDWR);
  // The join would run for minutes, so a session gone within 2 s shows that the disconnect was
  // noticed in the middle of the statement.
  EXPECT_TRUE(testsupport::waitFor([&] { return isGone(server, rawSpid); }, 2s));
}

TEST(DbServerRobustness, CancelAndDisconnectStopAStreamingResult) {
  // 10^9 rows: only a result that streams reaches the client at all.
  const char* const allRows = "select a.k, b.k, c.k from n a, n b, n c";
  DbServer server;
  auto c = TdsClient::connect(loginOf(server));
  makeLongJoin(*c);
  DBPROCESS* p = c->handle();
  const int spid = std::stoi(c->scalar("select @@spid"));
  ASSERT_EQ(dbcmd(p, allRows), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  // Reading 20000 rows first makes sure that the cancel hits a result already in flow, with most
  // of it still to come.
  int read = 0;
  while (read < 20000 && dbnextrow(p) == REG_ROW) ++read;
  ASSERT_EQ(read, 20000);
  const auto start = Clock::now();
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(c->scalar("select 'next'"), "next");
  EXPECT_FALSE(isRunning(server, spid));

  int rawSpid = 0;
  {
    // The inner block limits the lifetime of this connection: its destructor closes the socket at
    // the closing brace, while the server is still producing rows that nobody reads.
    RawTdsConnection raw(server.port());
    ASSERT_TRUE(raw.login(server.user(), server.password()));
    ASSERT_TRUE(raw.send(RawTdsConnection::languageRequest(allRows)));
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          auto rows = server.query(
              "select spid from master..sysprocesses where program_name = 'rawclient'");
          if (!rows.empty()) rawSpid = std::stoi(rows[0]);
          return rawSpid > 0 && isRunning(server, rawSpid);
        },
        5s));
  }
  // Closed with the reply unread: the server's next send fails and the statement ends.
  EXPECT_TRUE(testsupport::waitFor([&] { return isGone(server, rawSpid); }, 2s));
}

TEST(DbServerRobustness, SigtermStopsARunningBatchAndRollsBackWithinASecond) {
  DbServer server;
  {
    auto c = TdsClient::connect(loginOf(server));
    makeLongJoin(*c);
    const int spid = std::stoi(c->scalar("select @@spid"));
    // -1 lies outside the keys 0 to 999, so the row can be recognised after the restart. It is
    // left uncommitted on purpose.
    ASSERT_TRUE(succeeded(c->run("begin tran insert n values (-1)")));
    ASSERT_EQ(dbcmd(c->handle(), LONG_JOIN), SUCCEED);
    ASSERT_EQ(dbsqlsend(c->handle()), SUCCEED);
    ASSERT_TRUE(testsupport::waitFor([&] { return isRunning(server, spid); }, 5s));
    const auto start = Clock::now();
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    // Waiting up to 5 s, longer than the 1 s allowed below, lets a slow stop be reported with its
    // real exit status.
    const int status = server.waitForExit(5000);
    EXPECT_LT(Clock::now() - start, 1000ms);
    // Requires a regular exit with code 0; a process killed by the default action of SIGTERM would
    // not satisfy WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  server.restart();
  // The table itself was committed and must survive the restart, while the open transaction's row
  // must not.
  EXPECT_EQ(server.query("select count(*) from n where k = -1"), std::vector<std::string>{"0"});
}

TEST(DbServerRobustness, AutocommitWritersAreNotStarvedByALoopingTransaction) {
  DbServer server(withArgs({"--busy-timeout", "3000"}));
  auto setup = TdsClient::connect(loginOf(server));
  ASSERT_TRUE(succeeded(setup->run("create table w (who int not null, n int not null)")));
  // Shared between this thread and the looper, so both are atomic: the test sets stop, and the
  // looper raises commits.
  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  std::thread looper([&] {
    auto c = TdsClient::connect(loginOf(server));
    c->run("begin tran");
    for (int i = 0; !stop; ++i) {
      // Transactions over several batches; the next one begins as the last commits.
      c->run("insert w values (1, " + std::to_string(i) + ")");
      // Commit and begin travel in one batch, which leaves other writers almost no gap between
      // transactions.
      c->run("commit tran begin tran");
      ++commits;
    }
    c->run("commit tran");
  });
  // Measuring starts once the loop is well under way, so that the writer really has to compete.
  ASSERT_TRUE(testsupport::waitFor([&] { return commits.load() > 20; }, 10s));
  auto writer = TdsClient::connect(loginOf(server));
  Clock::duration longest{};
  int failed = 0;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    if (!succeeded(writer->run("insert w values (2, " + std::to_string(i) + ")"))) ++failed;
    longest = std::max(longest, Clock::now() - start);
  }
  // Must be set before the join, or the looper would never end.
  stop = true;
  looper.join();
  EXPECT_EQ(failed, 0);
  // Its turn comes after at most the one transaction running when it asked.
  EXPECT_LT(longest, 1000ms);
  // Ties the reports to the data: an insert reported as failed must have left no row, and one
  // reported as good must have left one.
  EXPECT_EQ(writer->scalar("select count(*) from w where who = 2"), std::to_string(30 - failed));
}

TEST(DbServerRobustness, ALargeResultStreamsWithinABoundedAddressSpace) {
  // 600,000 rows of about 510 bytes: 300 MB on the wire, more than three times that
  // held as rows and their encoding. The address space leaves no room for that, and
  // the limit on what a statement holds is set high enough not to stop it first.
  DbServer server(
      withArgs({"--result-memory", "4096"}, {"/usr/bin/prlimit", "--as=700000000", "--"}));
  auto c = TdsClient::connect(loginOf(server));
  makeLongJoin(*c);
  const std::string v(250, 'v'), u(250, 'u');
  ASSERT_TRUE(succeeded(c->run(
      "create table w (v varchar(250) not null, u varchar(250) not null) insert w values ('" + v +
      "', '" + u + "')")));
  DBPROCESS* p = c->handle();
  const auto start = Clock::now();
  // 1000 values of a.k times 600 of b.k times the single row in w gives 600,000 rows.
  ASSERT_EQ(dbcmd(p, "select a.k, b.k, w.v, w.u from n a, n b, w where b.k < 600"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  // Running totals are kept instead of rows, so the test itself does not store the 300 MB.
  long rows = 0;
  long long bytes = 0, keys = 0;
  while (dbresults(p) == SUCCEED) {
    while (dbnextrow(p) == REG_ROW) {
      ++rows;
      DBINT k = 0;
      // dbdata returns a plain byte pointer, so the int is copied out rather than read through a
      // cast. Column 2 is b.k.
      std::memcpy(&k, dbdata(p, 2), sizeof k);
      keys += k;
      bytes += dbdatlen(p, 3) + dbdatlen(p, 4);
    }
  }
  EXPECT_EQ(rows, 600000);
  // The keys 0 to 599 add up to 179,700 and each occurs 1000 times. Together with the row count
  // this catches rows that are repeated in place of others.
  EXPECT_EQ(keys, 1000LL * (599 * 600 / 2));
  EXPECT_EQ(bytes, 600000LL * 500);
  EXPECT_LT(Clock::now() - start, 60s);
  // The server is up and serves the next client.
  auto next = TdsClient::connect(loginOf(server));
  EXPECT_EQ(next->scalar("select count(*) from n"), "1000");
}

TEST(DbServerRobustness, ARowOverTheStatementLimitFailsAndTheServerLivesOn) {
  // One row larger than the 1 MiB a statement may hold fails; a result many times that
  // size streams.
  DbServer server(withArgs({"--result-memory", "1"}));
  auto c = TdsClient::connect(loginOf(server));
  makeLongJoin(*c);
  // The text alone is 1,048,576 bytes, the whole 1 MiB, so a row carrying it cannot fit. Storing
  // it must still work under the same limit; the refusal is expected on the select.
  ASSERT_TRUE(succeeded(c->run("create table big (v text null) insert big values ('" +
                               std::string(1 << 20, 'x') + "')")));
  BatchOutcome o = c->run("select v from big");
  bool refused = false;
  for (const auto& m : o.messages) refused = refused || m.number == 701;
  EXPECT_TRUE(refused);
  EXPECT_FALSE(succeeded(o));
  // Runs on the same connection, so the session must have survived the refusal. 1000 by 100 keys
  // give the 100,000 rows.
  o = c->run("select a.k, b.k from n a, n b where b.k < 100");
  EXPECT_TRUE(succeeded(o));
  EXPECT_EQ(o.results.at(0).rows.size(), 100000u);
  EXPECT_EQ(c->scalar("select count(*) from big"), "1");
}

TEST(DbServerRobustness, TheDataFileIsOwnerOnlyInAnOpenDirectory) {
  testsupport::TempDir dir("dbserver-mode");
  const std::string data = dir.file("data");
  ASSERT_EQ(::mkdir(data.c_str(), 0777), 0);
  // The mode given to mkdir is reduced by the umask, so chmod is needed to open the directory
  // fully.
  ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
  // The child process inherits this umask. With 0 nothing is masked out, so the files show the
  // permissions that the program itself chose.
  const mode_t old = ::umask(0);
  std::string output;
  const int rc = testsupport::runProgram({DBSERVER_BIN, "init", "--data", data}, "", &output);
  ::umask(old);
  // Checked after the umask is restored, because a failing ASSERT returns at once and would leave
  // 0 in place for later tests.
  ASSERT_EQ(rc, 0) << output;
  for (const char* name : {"store.db", "store.db-wal", "store.db-shm"}) {
    struct stat st {};
    // Names that do not exist after init are passed over.
    if (::stat((data + "/" + name).c_str(), &st) != 0) continue;
    // 077 selects the group and other bits: mode 0600 gives 0, while 0640 would give 040 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
}
