// A connection whose socket the server drops: every reading loop must end.
#include <gtest/gtest.h>

#include "DbTest.h"
#include "RecordingListener.h"

namespace {

using testsupport::DbTest;

// More turns than any real batch here needs; reaching it means the loop spins.
const int SPIN_LIMIT = 1000;

class DeadConnectionTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    SybaseConnection::setMessageListener(&listener_);
    connect(c_);
    spid_ = spidOf(c_);
    ASSERT_GT(spid_, 0);
  }
  // The callers' loop: while (hasResultSet()) while (next()); returns the turns taken.
  static int readAll(SybaseResultSet& r) {
    int turns = 0;
    while (r.hasResultSet() && turns < SPIN_LIMIT) {
      ++turns;
      while (r.next() && turns < SPIN_LIMIT) ++turns;
    }
    return turns;
  }
  testsupport::RecordingListener listener_;
  int spid_ = 0;
};

TEST_F(DeadConnectionTest, CommandsAfterTheDropFailAndLoopsEnd) {
  dropSession(spid_);
  SybaseResultSet r = c_.execute("select 1 select 2");
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_LT(readAll(r), SPIN_LIMIT);
  EXPECT_EQ(0, r.hasResultSet());
  EXPECT_EQ(0, r.next());
  mustEnd("releaseResults", [&] { r.releaseResults(); });

  // DB-Library now answers every call with "DBPROCESS is dead or not enabled".
  SybaseResultSet again = c_.execute("select 3");
  EXPECT_EQ(0, again.commandSucceeded());
  EXPECT_TRUE(listener_.hasError(20047));
  mustEnd("releaseResults", [&] { again.releaseResults(); });
  mustEnd("skipResultSet", [&] { EXPECT_LE(again.skipResultSet(SPIN_LIMIT), 1); });
  EXPECT_EQ(1, c_.disconnect());
}

TEST_F(DeadConnectionTest, DropWhileResultsArePendingEndsTheReadingLoops) {
  run(c_, "create table dead_t (id int)");
  for (int i = 0; i < 5; ++i) run(c_, "insert into dead_t (id) values (" + std::to_string(i) + ")");
  SybaseResultSet r =
      c_.execute("select id from dead_t select id from dead_t select id from dead_t");
  ASSERT_EQ(1, r.commandSucceeded());
  ASSERT_EQ(1, r.hasResultSet());
  ASSERT_EQ(1, r.next());
  dropSession(spid_);
  EXPECT_LT(readAll(r), SPIN_LIMIT);
  mustEnd("releaseResults", [&] { r.releaseResults(); });
  mustEnd("skipResultSet", [&] { EXPECT_LE(r.skipResultSet(SPIN_LIMIT), 3); });

  SybaseResultSet after = c_.execute("select 1");
  EXPECT_EQ(0, after.commandSucceeded());
  EXPECT_LT(readAll(after), SPIN_LIMIT);
  mustEnd("releaseResults", [&] { after.releaseResults(); });
}

TEST_F(DeadConnectionTest, ExecuteAndDisplayEndsOnADeadConnection) {
  dropSession(spid_);
  ::testing::internal::CaptureStdout();
  mustEnd("executeAndDisplay", [&] { SybUtils::executeAndDisplay(c_, "select 1"); });
  EXPECT_EQ("Command failed.\n", ::testing::internal::GetCapturedStdout());
}

}  // namespace
