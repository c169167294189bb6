// The process-wide pool against a live stand-in server: reuse by exact login, the
// size limit, the reaper, and connections the server has dropped.
#include <gtest/gtest.h>

#include "ConnectionPool.h"
#include "DaDbTest.h"
#include "SybaseConnection.h"

namespace {

using testsupport::LogCapture;

// Fixture for a pool that outlives each test. What a test borrows through acquire() is noted in
// lent_, and TearDown gives back whatever is still there and resets the pool's settings, so that
// one test's limits and loans don't reach the next.
class ConnectionPoolDbTest : public testsupport::DbSuite {
 protected:
  static void SetUpTestSuite() {
    testsupport::DbServer::Options options;
    // Two names for one server give the tests a second pool key with the same user and password.
    options.serverNames = {"TESTSRV", "OTHERSRV"};
    startServer(options);
  }

  void SetUp() override { pool_ = ConnectionPool::instance(); }

  void TearDown() override {
    // A failed ASSERT leaves a test early with its connections still lent. They are returned here,
    // or they would count against the size limit in later tests.
    for (SybaseConnection* c : lent_) pool_->releaseConnection(c);
    pool_->setReaperSleepTime(5);
    pool_->setMaxIdleLifeTime(60);
    pool_->setMaxLifeTime(600);
    pool_->setMaxPoolSize(20);
    DbSuite::TearDown();
  }

  SybaseConnection* acquire(const std::string& server = "TESTSRV") {
    SybaseConnection* c = pool_->acquireConnection(server, db().user(), db().password());
    // A refused request gives null, which must not be noted, because TearDown releases each entry.
    if (c) lent_.push_back(c);
    return c;
  }

  void release(SybaseConnection* c) {
    ASSERT_EQ(0, pool_->releaseConnection(c));
    // Taken off the list so that TearDown doesn't release it a second time. If the same connection
    // is lent again, acquire() notes it anew.
    lent_.erase(std::remove(lent_.begin(), lent_.end(), c), lent_.end());
  }

  static int spidOf(SybaseConnection* c) {
    SybaseResultSet r = c->execute("select @@spid");
    int spid = 0;
    // Zero stands for a failed query, which is why callers check for a value above 0. The results
    // are released on either path, leaving the connection free for its next statement.
    if (r.commandSucceeded() && r.hasResultSet() && r.next()) spid = r.getLongValue(1);
    r.releaseResults();
    return spid;
  }

  // Lets the reaper close every idle connection, so a test starts from an empty pool.
  void drainIdleConnections() {
    // With no idle time allowed and a sweep each second, the pool empties within the wait. Lent
    // connections would keep the size above zero, so call this with none out.
    pool_->setMaxIdleLifeTime(0);
    pool_->setReaperSleepTime(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return pool_->size() == 0; }, std::chrono::seconds(5)))
        << pool_->size();
    pool_->setMaxIdleLifeTime(60);
    pool_->setReaperSleepTime(5);
  }

  ConnectionPool* pool_ = nullptr;
  std::vector<SybaseConnection*> lent_;
};

TEST_F(ConnectionPoolDbTest, ReusesAnIdleConnectionOnlyForTheSameServerUserAndPassword) {
  SybaseConnection* first = acquire();
  SybaseConnection* second = acquire();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  release(first);
  release(second);
  SybaseConnection* third = acquire();
  // Both are idle and both match, so the choice shows the search order: the order of the pool, not
  // the most recent release.
  EXPECT_EQ(first, third) << "the first idle connection in pool order";
  release(third);

  // Another server name for the same server and login: a connection of its own.
  SybaseConnection* other = acquire("OTHERSRV");
  ASSERT_NE(nullptr, other);
  EXPECT_NE(first, other);
  EXPECT_NE(second, other);
  release(other);

  // A different password never gets the idle connection opened with the right one.
  LogCapture log;
  const int before = pool_->size();
  EXPECT_EQ(nullptr, pool_->acquireConnection("TESTSRV", db().user(), db().password() + "x"));
  EXPECT_TRUE(log.has("Could not connect to server TESTSRV as user " + db().user())) << log.text();
  // A failed login leaves no entry behind in the pool.
  EXPECT_EQ(before, pool_->size());
}

TEST_F(ConnectionPoolDbTest, RefusesBeyondTheSizeLimitUntilAConnectionComesBack) {
  // Idle connections left by earlier tests would use up part of the limit of 2 set next.
  drainIdleConnections();
  pool_->setMaxPoolSize(2);
  SybaseConnection* a = acquire();
  SybaseConnection* b = acquire("OTHERSRV");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  {
    LogCapture log;
    EXPECT_EQ(nullptr, pool_->acquireConnection("TESTSRV", db().user(), db().password()));
    EXPECT_TRUE(log.has("ERROR [ ")) << log.text();
    EXPECT_TRUE(log.has("Can't allocate new connection. Pool size 2")) << log.text();
  }
  // Idle entries of another server still count and are not closed to make room.
  release(b);
  EXPECT_EQ(nullptr, pool_->acquireConnection("TESTSRV", db().user(), db().password()));
  release(a);
  // The pool still holds two entries here, but an idle one now matches the login, so no new
  // connection is needed and the limit doesn't matter.
  EXPECT_EQ(a, acquire());
}

TEST_F(ConnectionPoolDbTest, InvalidSizeLimitsAreRefused) {
  // Zero, a negative number and the value just above 20, the limit that TearDown sets.
  for (int n : {0, 21, -3}) {
    LogCapture log;
    pool_->setMaxPoolSize(n);
    EXPECT_TRUE(log.has("Invalid maxPoolSize = " + std::to_string(n))) << log.text();
  }
}

TEST_F(ConnectionPoolDbTest, ReleasingAConnectionThePoolDidNotLendFails) {
  SybaseConnection stranger;
  const int before = pool_->size();
  LogCapture log;
  EXPECT_EQ(-1, pool_->releaseConnection(&stranger));
  EXPECT_TRUE(log.has("Could not release connection. This should never happen!"));
  EXPECT_EQ(before, pool_->size());
}

TEST_F(ConnectionPoolDbTest, ReaperClosesConnectionsIdleTooLong) {
  pool_->setMaxIdleLifeTime(1);
  pool_->setReaperSleepTime(1);
  SybaseConnection* c = acquire();
  ASSERT_NE(nullptr, c);
  // Counted while the connection is still lent, so the wait below can ask for one session fewer:
  // the entry must leave the pool and the server must see the logout too.
  const int sessions = serverSessions();
  release(c);
  EXPECT_TRUE(
      testsupport::waitFor([&] { return serverSessions() <= sessions - 1 && pool_->size() == 0; },
                           std::chrono::seconds(6)));
  EXPECT_EQ(0, pool_->size());
}

TEST_F(ConnectionPoolDbTest, ReaperLeavesLentConnectionsAloneAndClosesOldOnesAfterReturn) {
  pool_->setMaxLifeTime(1);
  pool_->setReaperSleepTime(1);
  LogCapture log;
  SybaseConnection* c = acquire();
  ASSERT_NE(nullptr, c);
  // Sweeps come a second apart: the third is more than two seconds after the
  // connection was opened, past its life time.
  const char* const sweep = "Reaper: looking for disused connections";
  ASSERT_TRUE(testsupport::waitFor([&] { return log.count(sweep) >= 3; }, std::chrono::seconds(10)))
      << log.text();
  // Several sweeps later the lent connection still works.
  EXPECT_GT(spidOf(c), 0);
  // Just the lent connection is left, although it is past its life time as well: being lent is
  // what spares it from the sweeps.
  EXPECT_EQ(1, pool_->size());
  release(c);
  EXPECT_TRUE(testsupport::waitFor([&] { return pool_->size() == 0; }, std::chrono::seconds(4)));
}

TEST_F(ConnectionPoolDbTest, DroppedIdleConnectionIsReplacedAtTheNextAcquire) {
  SybaseConnection* c = acquire();
  ASSERT_NE(nullptr, c);
  // The session number is needed to drop the session on the server, and it can only be asked for
  // while the connection is lent.
  const int spid = spidOf(c);
  release(c);
  const int size = pool_->size();
  db().dropSession(spid);

  LogCapture log;
  SybaseConnection* again = acquire();
  ASSERT_NE(nullptr, again);
  const int newSpid = spidOf(again);
  EXPECT_GT(newSpid, 0) << "the first statement after the drop works";
  EXPECT_NE(spid, newSpid);
  // One entry removed and one added leave the size as it was.
  EXPECT_EQ(size, pool_->size()) << "the dead entry went, a new one came";
  EXPECT_TRUE(log.has("Dropping dead connection to server TESTSRV")) << log.text();
}

TEST_F(ConnectionPoolDbTest, EveryPooledConnectionWorksAtOnceAfterAServerRestart) {
  SybaseConnection* a = acquire();
  SybaseConnection* b = acquire();
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  release(a);
  release(b);
  db().restart();
  // Three rounds for two pooled connections that both lost their session in the restart. No round
  // may hand out a dead one, whether it is replaced or a fresh one is reused.
  for (int i = 0; i < 3; ++i) {
    SybaseConnection* c = acquire();
    ASSERT_NE(nullptr, c);
    EXPECT_GT(spidOf(c), 0) << "acquisition " << i;
    release(c);
  }
}

TEST_F(ConnectionPoolDbTest, ConnectionThatDiedWhileLentIsClosedAtRelease) {
  SybaseConnection* c = acquire();
  ASSERT_NE(nullptr, c);
  const int size = pool_->size();
  db().dropSession(spidOf(c));
  SybaseResultSet r = c->execute("select 1");
  EXPECT_EQ(0, r.commandSucceeded());
  release(c);
  // The release itself succeeds, as release() asserts, but the dead connection is closed instead
  // of going back to the idle ones.
  EXPECT_EQ(size - 1, pool_->size());
}

TEST_F(ConnectionPoolDbTest, UnreadResultsDoNotReachTheNextBorrower) {
  SybaseConnection* c = acquire();
  ASSERT_NE(nullptr, c);
  // Three result sets are left unread when the connection goes back.
  SybaseResultSet pending = c->execute("select 1 select 2 select 3");
  ASSERT_EQ(1, pending.commandSucceeded());
  release(c);
  SybaseConnection* again = acquire();
  // It has to be the same connection, or the check below would prove nothing. Left-over rows would
  // then show up as 1, 2 or 3 instead of 42.
  ASSERT_EQ(c, again);
  SybaseResultSet r = again->execute("select 42");
  ASSERT_EQ(1, r.commandSucceeded());
  ASSERT_EQ(1, r.hasResultSet());
  ASSERT_EQ(1, r.next());
  EXPECT_EQ(42, r.getLongValue(1));
  r.releaseResults();
}

}  // namespace
