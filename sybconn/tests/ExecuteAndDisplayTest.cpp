// The exact output of SybUtils::executeAndDisplay.
#include <gtest/gtest.h>

#include "DbTest.h"
#include "RecordingListener.h"

namespace {

using testsupport::DbTest;

class ExecuteAndDisplayTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    connect(c_);
    // Installed after the login, so it records only what the test's own statements cause.
    SybaseConnection::setMessageListener(&quiet_);
  }
  std::string display(const std::string& sql) {
    ::testing::internal::CaptureStdout();
    SybUtils::executeAndDisplay(c_, sql);
    return ::testing::internal::GetCapturedStdout();
  }
  // As a fixture member it outlives TearDown, which uninstalls it before it is destroyed.
  testsupport::RecordingListener quiet_;
};

// An empty result set still gets its heading and a count of 0.
TEST_F(ExecuteAndDisplayTest, SelectWithoutRows) {
  run(c_, "create table empty_t (id int)");
  EXPECT_EQ("Result Set 1\nReturned 0 row(s).\n", display("select id from empty_t"));
}

// Names are padded to the longest in their own result set: `id` gets two blanks to match `name`,
// while `longer_name` in the second set does not widen the first. Row numbers restart with each
// set.
TEST_F(ExecuteAndDisplayTest, TwoResultSetsWithPaddedNames) {
  run(c_, "create table two_t (id int, name varchar(10))");
  run(c_, "insert into two_t (id, name) values (1, 'one')");
  run(c_, "insert into two_t (id, name) values (2, 'two')");
  EXPECT_EQ(
      "Result Set 1\n"
      "\nRow 1:\n\n\tid  : (Long) 1\n\tname: (Text) one\n"
      "\nRow 2:\n\n\tid  : (Long) 2\n\tname: (Text) two\n"
      "Returned 2 row(s).\n"
      "Result Set 2\n"
      "\nRow 1:\n\n\tlonger_name: (Dbl)  0.333333\n"
      "Returned 1 row(s).\n",
      display("select id, name from two_t order by id select 1.0 / 3 as longer_name"));
}

// The values sit on edges: tinyint 200 must not turn negative, five seconds past midnight shows as
// hour 12 AM, trailing blanks are cut from 'abc  ', an all-blank string displays as NULL, and an
// image has no text form.
TEST_F(ExecuteAndDisplayTest, EveryKindOfValue) {
  run(c_,
      "create table kinds_t (l tinyint null, d float null, t datetime null, s varchar(10) null, "
      "b bit, i image null, n int null, e varchar(5) null)");
  run(c_,
      "insert into kinds_t (l, d, t, s, b, i, n, e) values "
      "(200, 1.5, '2009-03-02 00:00:05.007', 'abc  ', 1, 0x01, NULL, '   ')");
  EXPECT_EQ(
      "Result Set 1\n"
      "\nRow 1:\n\n\tl: (Long) 200\n\td: (Dbl)  1.5\n\tt: (Date) Mar  2 2009 12:00:05:007AM"
      "\n\ts: (Text) abc\n\tb: (Bool) 1\n\ti: ???\n\tn: NULL\n\te: NULL\n"
      "Returned 1 row(s).\n",
      display("select l, d, t, s, b, i, n, e from kinds_t"));
}

TEST_F(ExecuteAndDisplayTest, FailedStatementPrintsOnlyCommandFailed) {
  failNext("display_marker", 50003, 16);
  EXPECT_EQ("Command failed.\n", display("select 'display_marker'"));
  // The server's message goes to the listener, which is why the captured output holds nothing but
  // the failure line.
  EXPECT_TRUE(quiet_.hasInfo(50003));
}

}  // namespace
