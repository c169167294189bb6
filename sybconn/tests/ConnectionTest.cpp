// Logins, command counting and the SQL echo against the stand-in server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "DbTest.h"
#include "RecordingListener.h"
#include "WaitFor.h"

namespace {

using testsupport::DbTest;

class ConnectionTest : public DbTest {
 protected:
  // Rows of master..sysprocesses for `spid`, seen from a second login; the server
  // removes a session when its socket closes, which may take a moment.
  int sessionsWithSpid(int spid, int expected) {
    SybaseConnection observer;
    connect(observer);
    // No count can be -1, so an observer that never gets a row cannot pass for an expected 0.
    int count = -1;
    testsupport::waitFor(
        [&] {
          SybaseResultSet r = observer.execute(
              "select count(*) from master..sysprocesses where spid = " + std::to_string(spid));
          if (r.hasResultSet() && r.next()) count = r.getLongValue(1);
          // The next poll runs on the same login, which refuses a command while results are
          // pending.
          r.releaseResults();
          return count == expected;
        },
        std::chrono::seconds(1));
    observer.disconnect();
    return count;
  }
};

// A large result in 512-byte packets costs a receive call per packet; the login asks for
// more and the server grants it.
TEST_F(ConnectionTest, LoginAsksForLargePacketsAndLargeResultsStayWhole) {
  connect(c_);
  EXPECT_EQ(8192, dbgetpacket(c_.getDbProcess()));
  run(c_, "create table #wide (v varchar(250) not null)");
  std::string fill;
  // 200 rows of 250 characters make 50,000 bytes of data, so even with 8192-byte packets the
  // result spans at least seven of them, and a row may straddle two packets.
  for (int i = 0; i < 200; ++i) fill += "insert #wide values ('" + std::string(250, 'x') + "')\n";
  run(c_, fill);
  SybaseResultSet r = c_.execute("select v from #wide");
  ASSERT_EQ(1, r.hasResultSet());
  int rows = 0;
  while (r.next()) {
    ASSERT_EQ(std::string(250, 'x'), r.getStringValue(1));
    ++rows;
  }
  EXPECT_EQ(200, rows);
}

// Follows the command index through a whole session: NotInitialized, Connected after the login, 1
// and 2 after the two commands, and Initialized after the disconnect.
TEST_F(ConnectionTest, ConnectsCountsCommandsAndShowsTheApplicationName) {
  SybaseConnection& c = c_;
  EXPECT_EQ(SybaseConnection::NotInitialized, c.getCommandIndex());
  connect(c);
  EXPECT_EQ(1, c.isConnected());
  EXPECT_EQ(SybaseConnection::Connected, c.getCommandIndex());
  EXPECT_NE(nullptr, c.getDbProcess());
  EXPECT_EQ(db().serverName(), c.getDb());
  EXPECT_EQ(db().user(), c.getUsername());
  EXPECT_EQ(db().password(), c.getPassword());

  SybaseResultSet r =
      c.execute(std::string("select program_name from master..sysprocesses where spid = @@spid"));
  EXPECT_EQ(1, c.getCommandIndex());
  ASSERT_EQ(1, r.commandSucceeded());
  ASSERT_EQ(1, r.hasResultSet());
  ASSERT_EQ(1, r.next());
  EXPECT_EQ("SybaseConnection", r.getStringValue(1));
  r.releaseResults();
  c.execute("select 1").releaseResults();
  EXPECT_EQ(2, c.getCommandIndex());

  EXPECT_EQ(1, c.disconnect());
  EXPECT_EQ(SybaseConnection::Initialized, c.getCommandIndex());
  EXPECT_EQ(nullptr, c.getDbProcess());
  // Disconnecting also empties the stored login values, unlike a refused login, which keeps them.
  EXPECT_EQ("", c.getUsername());
  EXPECT_EQ("", c.getPassword());
  EXPECT_EQ("", c.getDb());
  // With the login already gone, disconnect returns 0 and execute hands back a result that reports
  // failure.
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(0, c.execute("select 1").commandSucceeded());
}

TEST_F(ConnectionTest, SecondConnectClosesTheFirstLogin) {
  SybaseConnection& c = c_;
  connect(c);
  // Moves the command index off Connected, so the check after the second login proves that
  // connecting resets it.
  c.execute("select 1").releaseResults();
  const int firstSpid = spidOf(c);
  ASSERT_GT(firstSpid, 0);
  connect(c);
  EXPECT_EQ(SybaseConnection::Connected, c.getCommandIndex());
  EXPECT_NE(firstSpid, spidOf(c));
  // A different spid alone would not show that the old session ended, so the server's own session
  // list is asked.
  EXPECT_EQ(0, sessionsWithSpid(firstSpid, 0));
}

TEST_F(ConnectionTest, RefusedLoginKeepsTheAttemptedValues) {
  testsupport::RecordingListener listener;
  SybaseConnection::setMessageListener(&listener);
  SybaseConnection c;
  // Calls connect directly, because the fixture's helper asserts that the login succeeds.
  EXPECT_EQ(0, c.connect(db().serverName(), db().user(), std::string("wrong password")));
  EXPECT_EQ(0, c.isConnected());
  // The index ends at Initialized, as after a disconnect, so it tells a refused login from an
  // object that has never been used.
  EXPECT_EQ(SybaseConnection::Initialized, c.getCommandIndex());
  EXPECT_EQ(nullptr, c.getDbProcess());
  EXPECT_EQ(db().serverName(), c.getDb());
  EXPECT_EQ("wrong password", c.getPassword());
  EXPECT_FALSE(listener.errors.empty());
  EXPECT_EQ(0, c.execute("select 1").commandSucceeded());
}

TEST_F(ConnectionTest, DisconnectBeforeTheFirstConnectStillInitialisesTheLibrary) {
  testsupport::RecordingListener listener;
  SybaseConnection::setMessageListener(&listener);
  SybaseConnection& c = c_;
  // There is no login to close, hence 0, yet the call moves the index from NotInitialized to
  // Initialized.
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(SybaseConnection::Initialized, c.getCommandIndex());
  // This connect is meant to fail: the error it raises has to reach the listener, even though the
  // library was initialised by disconnect and not by connect.
  EXPECT_EQ(0, c.connect("NO_SUCH_SERVER", "u", "p"));
  EXPECT_FALSE(listener.errors.empty());  // the callbacks are installed
  connect(c);
}

TEST_F(ConnectionTest, DestroyingAConnectedObjectLeavesTheLoginOpen) {
  DBPROCESS* handle = nullptr;
  {
    // The object dies at the end of this block without closing its DBPROCESS. The raw handle
    // outlives it, and the holder has to call dbclose.
    SybaseConnection c;
    ASSERT_EQ(1, c.connect(db().serverName(), db().user(), db().password()));
    handle = c.getDbProcess();
  }
  // DB-Library needs this order: fill the command buffer, send it, step to the first result set,
  // then fetch a row. Only after that does dbdata point at a value.
  ASSERT_EQ(SUCCEED, dbcmd(handle, "select 7"));
  ASSERT_EQ(SUCCEED, dbsqlexec(handle));
  ASSERT_EQ(SUCCEED, dbresults(handle));
  ASSERT_EQ(REG_ROW, dbnextrow(handle));
  DBINT value = 0;
  std::memcpy(&value, dbdata(handle, 1), sizeof value);
  EXPECT_EQ(7, value);
  dbclose(handle);
}

TEST_F(ConnectionTest, EchoesStatementsWhenDebugSqlIsSetEvenEmpty) {
  SybaseConnection& c = c_;
  connect(c);
  // Clears a value inherited from the calling shell, because the first statement must print
  // nothing.
  unsetenv("DEBUG_SQL");
  SybaseResultSet results[3];
  ::testing::internal::CaptureStdout();
  results[0] = c.execute("select 1");
  results[0].releaseResults();
  // Presence is what counts: an empty value still switches the echo on.
  setenv("DEBUG_SQL", "", 1);
  results[1] = c.execute("select 2");
  unsetenv("DEBUG_SQL");
  results[1].releaseResults();
  // The variable is unset again by now, so the third echo comes from the verbose flag alone.
  SybUtils::setVerbose(true);
  results[2] = c.execute(std::string("select 3"));
  SybUtils::setVerbose(false);
  results[2].releaseResults();
  // Only two of the three statements appear; the first ran with both switches off.
  EXPECT_EQ("DEBUG_SQL: select 2\nDEBUG_SQL: select 3\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(ConnectionTest, VerboseConnectAnnouncesTheLogin) {
  SybaseConnection& c = c_;
  SybUtils::setVerbose(true);
  ::testing::internal::CaptureStdout();
  connect(c);
  // The capture ends before the comparison, so a failure report is not swallowed by it.
  const std::string out = ::testing::internal::GetCapturedStdout();
  SybUtils::setVerbose(false);
  EXPECT_EQ(
      "SybaseConnection Connecting to " + db().serverName() + " as user: " + db().user() + "\n",
      out);
}

TEST_F(ConnectionTest, UnreleasedResultSetsMakeTheNextCommandFail) {
  SybaseConnection& c = c_;
  connect(c);
  testsupport::RecordingListener listener;
  SybaseConnection::setMessageListener(&listener);
  // One batch with two result sets, of which only the first is entered before the next command is
  // sent.
  SybaseResultSet r = c.execute("select 1 select 2");
  ASSERT_EQ(1, r.hasResultSet());
  ASSERT_EQ(1, r.next());
  // The unread row of the current set is discarded, the second set is not, and
  // DB-Library refuses the new command with "results pending".
  SybaseResultSet refused = c.execute("select 3");
  EXPECT_EQ(0, refused.commandSucceeded());
  // Validity and success are separate: the refused command failed, but its result still belongs to
  // the live connection and can be released.
  EXPECT_EQ(1, refused.isValid());
  EXPECT_TRUE(listener.hasError(20019));
  // Releasing the failed result drains what was pending, so the connection works again.
  mustEnd("releaseResults", [&] { refused.releaseResults(); });
  SybaseResultSet after = c.execute("select 4");
  ASSERT_EQ(1, after.commandSucceeded());
  ASSERT_EQ(1, after.hasResultSet());
  ASSERT_EQ(1, after.next());
  EXPECT_EQ(4, after.getLongValue(1));
  after.releaseResults();
}

}  // namespace
