// Result sets read through the real DB-Library from the stand-in server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DbTest.h"
#include "LocalTime.h"
#include "RecordingListener.h"

namespace {

using testsupport::DbTest;
using testsupport::localTime;

// Fixes the time zone before connecting, because date columns are compared with seconds computed
// from Berlin wall-clock times.
class ResultSetTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    connect(c_);
  }
};

// One column value together with the answer expected from every value getter. Getters that do not
// fit the column's type must give their neutral answer: 0, 0.0 or an empty string.
struct TypeCase {
  const char* declaration;
  const char* literal;
  int typeCode;
  bool null;
  long longValue;
  double doubleValue;
  int boolValue;
  const char* stringValue;
  const char* dateText;
  time_t seconds;  // 0: not a date
  long micros;
};

TEST_F(ResultSetTest, ReadsEveryColumnTypeThroughItsGetterOnly) {
  // The month counts from 1, so this is 2 March at 00:00:05. The .007 of the literal is expected
  // separately, as 7000 microseconds.
  const time_t dateSeconds = localTime(2009, 3, 2, 0, 0, 5);
  const time_t smallSeconds = localTime(2009, 3, 2, 13, 1, 0);
  // Trailing blanks are dropped from strings but other white space is kept: 'abc   ' reads as abc,
  // four blanks read as an empty string, and the two tabs after ab survive. A NULL keeps its
  // column's type code and differs from a neutral value only through isNull().
  const TypeCase cases[] = {
      {"tinyint", "200", SybaseType::Tiny, false, 200, 0, 0, "", "", 0, 0},
      {"smallint", "-300", SybaseType::Short, false, -300, 0, 0, "", "", 0, 0},
      {"int", "-70000", SybaseType::Long, false, -70000, 0, 0, "", "", 0, 0},
      {"int", "NULL", SybaseType::Long, true, 0, 0, 0, "", "", 0, 0},
      {"real", "1.5", SybaseType::Double, false, 0, 1.5, 0, "", "", 0, 0},
      {"float", "-2.25", SybaseType::Double, false, 0, -2.25, 0, "", "", 0, 0},
      {"numeric(10,2)", "3.75", SybaseType::Double, false, 0, 3.75, 0, "", "", 0, 0},
      {"datetime", "'2009-03-02 00:00:05.007'", SybaseType::Date, false, 0, 0, 0, "",
       "Mar  2 2009 12:00:05:007AM", dateSeconds, 7000},
      {"datetime", "NULL", SybaseType::Date, true, 0, 0, 0, "", "", 0, 0},
      {"smalldatetime", "'2009-03-02 13:01'", SybaseType::Date, false, 0, 0, 0, "",
       "Mar  2 2009  1:01:00:000PM", smallSeconds, 0},
      {"char(6)", "'abc   '", SybaseType::String, false, 0, 0, 0, "abc", "", 0, 0},
      {"varchar(10)", "'abc   '", SybaseType::String, false, 0, 0, 0, "abc", "", 0, 0},
      {"varchar(10)", "'    '", SybaseType::String, false, 0, 0, 0, "", "", 0, 0},
      {"varchar(10)", "'ab\t\t'", SybaseType::String, false, 0, 0, 0, "ab\t\t", "", 0, 0},
      {"varchar(10)", "NULL", SybaseType::String, true, 0, 0, 0, "", "", 0, 0},
      {"varchar(300)", "'long value  '", SybaseType::String, false, 0, 0, 0, "long value", "", 0,
       0},
      {"text", "'some text '", SybaseType::Text, false, 0, 0, 0, "some text", "", 0, 0},
      {"image", "0x0102", SybaseType::Image, false, 0, 0, 0, "", "", 0, 0},
      {"bit", "1", SybaseType::Boolean, false, 0, 0, 1, "", "", 0, 0},
      {"bit", "0", SybaseType::Boolean, false, 0, 0, 0, "", "", 0, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.declaration) + " " + c.literal);
    // Each case gets a table of its own, types_1, types_2 and so on, because the column type
    // changes from case to case.
    const std::string table = "types_" + std::to_string(++index);
    // The column is declared null so that the NULL cases can be inserted.
    run(c_, "create table " + table + " (v " + c.declaration + " null)");
    run(c_, "insert into " + table + " (v) values (" + c.literal + ")");
    SybaseResultSet r;
    // A fatal failure inside the helper only leaves the helper; the macro ends this test too, so
    // the getters below do not run without a row.
    ASSERT_NO_FATAL_FAILURE(firstRow(c_, "select v from " + table, r));
    EXPECT_EQ(1, r.getColumnCount());
    EXPECT_STREQ("v", r.getColumnName(1));
    EXPECT_EQ(c.typeCode, r.getColumnType(1));
    EXPECT_EQ(c.null ? 1 : 0, r.isNull(1));
    EXPECT_EQ(c.longValue, r.getLongValue(1));
    EXPECT_DOUBLE_EQ(c.doubleValue, r.getDoubleValue(1));
    EXPECT_EQ(c.boolValue, r.getBooleanValue(1));
    EXPECT_EQ(c.stringValue, r.getStringValue(1));
    EXPECT_EQ(c.dateText, r.getDateStringValue(1));
    EXPECT_EQ(c.seconds, r.getDateAsTimeTValue(1));
    // Minus one shows whether the call wrote anything. For a NULL or a column that is not a date
    // it must return 0 and leave both fields alone, which a start value of 0 could not prove.
    timeval tv{-1, -1};
    EXPECT_EQ(c.seconds != 0 ? 1 : 0, r.getDateAsTimevalValue(1, tv));
    EXPECT_EQ(c.seconds != 0 ? c.seconds : -1, tv.tv_sec);
    EXPECT_EQ(c.seconds != 0 ? c.micros : -1, tv.tv_usec);
    // Reading to the end of the rows and of the batch leaves nothing pending on the connection
    // when the next case creates its table.
    EXPECT_EQ(0, r.next());
    EXPECT_EQ(0, r.hasResultSet());
  }
}

TEST_F(ResultSetTest, ImageBytesAreReachableRaw) {
  run(c_, "create table img_t (v image null)");
  run(c_, "insert into img_t (v) values (0x00ff10)");
  SybaseResultSet r;
  ASSERT_NO_FATAL_FAILURE(firstRow(c_, "select v from img_t", r));
  // The length is asserted first because the lines below index three bytes. The leading zero byte
  // shows that the data is not cut off like a C string.
  ASSERT_EQ(3, r.getDataLength(1));
  const unsigned char* bytes = static_cast<const unsigned char*>(r.getData(1));
  EXPECT_EQ(0x00, bytes[0]);
  EXPECT_EQ(0xff, bytes[1]);
  EXPECT_EQ(0x10, bytes[2]);
  r.releaseResults();
}

TEST_F(ResultSetTest, OlderResultIsStaleAfterTheNextCommand) {
  SybaseResultSet first = c_.execute("select 1 as a");
  ASSERT_EQ(1, first.commandSucceeded());
  ASSERT_EQ(1, first.hasResultSet());
  ASSERT_EQ(1, first.next());
  EXPECT_EQ(1, first.getLongValue(1));
  // The copy is taken while the result is still current and must go stale along with the original,
  // so staleness cannot rest on a mark in one object.
  SybaseResultSet copy = first;

  SybaseResultSet second = c_.execute("select 2 as b");
  for (SybaseResultSet* stale : {&first, &copy}) {
    EXPECT_EQ(0, stale->isValid());
    EXPECT_EQ(0, stale->commandSucceeded());
    EXPECT_EQ(-1, stale->getColumnCount());
    EXPECT_EQ(nullptr, stale->getColumnName(1));
    EXPECT_EQ(1, stale->isNull(1));
    EXPECT_EQ(0, stale->getLongValue(1));
    EXPECT_EQ(0, stale->next());
    // Advancing a stale result would consume the newer command's result set.
    EXPECT_EQ(0, stale->hasResultSet());
    // Releasing a stale result must not discard the newer command's rows; the reads of second
    // below would fail if it did.
    stale->releaseResults();
  }
  ASSERT_EQ(1, second.commandSucceeded());
  ASSERT_EQ(1, second.hasResultSet());
  ASSERT_EQ(1, second.next());
  EXPECT_STREQ("b", second.getColumnName(1));
  EXPECT_EQ(2, second.getLongValue(1));
  EXPECT_EQ(0, second.next());
  EXPECT_EQ(0, second.hasResultSet());
}

TEST_F(ResultSetTest, ResultFromBeforeAReconnectStaysInvalid) {
  SybaseResultSet before = c_.execute("select 1 as a");
  ASSERT_EQ(1, before.commandSucceeded());
  // The command count starts again after a reconnect, so both results here belong to command 1.
  // The index alone therefore cannot tell them apart, and before must stay invalid even once the
  // numbers match.
  ASSERT_EQ(1, c_.getCommandIndex());
  EXPECT_EQ(1, c_.disconnect());
  EXPECT_EQ(0, before.isValid());
  connect(c_);
  SybaseResultSet after = c_.execute("select 2 as a");
  ASSERT_EQ(1, c_.getCommandIndex());  // the same index as `before`
  EXPECT_EQ(0, before.isValid());
  EXPECT_EQ(0, before.commandSucceeded());
  EXPECT_EQ(0, before.hasResultSet());
  EXPECT_EQ(0, before.next());
  ASSERT_EQ(1, after.hasResultSet());
  ASSERT_EQ(1, after.next());
  EXPECT_EQ(2, after.getLongValue(1));
  after.releaseResults();
}

TEST_F(ResultSetTest, SkipsAndReleasesPendingResultSets) {
  run(c_, "create table skip_t (id int)");
  run(c_, "insert into skip_t (id) values (1)");
  run(c_, "insert into skip_t (id) values (2)");
  SybaseResultSet r = c_.execute("select id from skip_t select id from skip_t where id = 2");
  // Three sets are asked for but the batch holds two, so the return value is the number really
  // skipped. With nothing left, the next call gives 0.
  EXPECT_EQ(2, r.skipResultSet(3));
  EXPECT_EQ(0, r.skipResultSet());

  r = c_.execute("select id from skip_t select id from skip_t where id = 2");
  ASSERT_EQ(1, r.hasResultSet());
  // One of the two rows of the first set is read here. The release then finds one row left there
  // and one in the second set, hence 2 rows from 2 result sets.
  ASSERT_EQ(1, r.next());
  // The release reports its counts only in verbose mode. The switch is static and not tied to this
  // connection, so it is turned off again below.
  SybUtils::setVerbose(true);
  ::testing::internal::CaptureStdout();
  r.releaseResults();
  EXPECT_EQ("Releasing pending results.\nReleased 2 row(s) from 2 result set(s).\n",
            ::testing::internal::GetCapturedStdout());
  SybUtils::setVerbose(false);

  // A further command has to work after the release, which shows that nothing was left pending.
  SybaseResultSet after = c_.execute("select count(*) from skip_t");
  ASSERT_EQ(1, after.commandSucceeded());
  ASSERT_EQ(1, after.hasResultSet());
  ASSERT_EQ(1, after.next());
  EXPECT_EQ(2, after.getLongValue(1));
  after.releaseResults();
}

TEST_F(ResultSetTest, CountsAffectedAndSelectedRows) {
  run(c_, "create table count_t (id int)");
  SybaseResultSet insert = c_.execute("insert into count_t (id) values (5)");
  ASSERT_EQ(1, insert.commandSucceeded());
  // For a statement without a result set the count is there right after execute, with no call to
  // hasResultSet().
  EXPECT_EQ(1, insert.getRowCount());
  insert.releaseResults();
  run(c_, "insert into count_t (id) values (6)");
  // There is no where clause, so both rows change: 5 becomes 6 and 6 becomes 7.
  SybaseResultSet update = c_.execute("update count_t set id = id + 1");
  EXPECT_EQ(2, update.getRowCount());
  update.releaseResults();
  SybaseResultSet select = c_.execute("select id from count_t");
  ASSERT_EQ(1, select.hasResultSet());
  // The count of a select is checked after its rows have been fetched, so the loop runs for its
  // effect alone.
  while (select.next()) {
  }
  EXPECT_EQ(2, select.getRowCount());
  EXPECT_EQ(0, select.hasResultSet());
}

TEST_F(ResultSetTest, FailedStatementFailsTheRestOfTheBatch) {
  // The marker occurs in the second of the three statements, so the first still delivers its row.
  failNext("failing_here", 50002, 16);
  testsupport::RecordingListener quiet;
  // The recorder takes the place of the current listener, so the expected message can be checked
  // by its number afterwards.
  SybaseConnection::setMessageListener(&quiet);
  SybaseResultSet r;
  ASSERT_NO_FATAL_FAILURE(firstRow(c_, "select 1 select 'failing_here' select 3", r));
  EXPECT_EQ(1, r.getLongValue(1));
  EXPECT_EQ(0, r.next());
  // A return of 1 means only that the batch moved on to another statement. Callers have to ask
  // commandSucceeded() as well, which answers 0 here.
  EXPECT_EQ(1, r.hasResultSet());  // the failing statement
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_EQ(0, r.next());
  // The third statement still runs; its rows are not readable through this result,
  // and leaving them unread must not make the batch fail to advance.
  EXPECT_EQ(1, r.hasResultSet());
  EXPECT_EQ(0, r.next());
  mustEnd("hasResultSet", [&] { EXPECT_EQ(0, r.hasResultSet()); });
  EXPECT_TRUE(quiet.hasInfo(50002));
  // The failure belongs to the old batch; a new command on the same connection starts afresh.
  SybaseResultSet next = c_.execute("select 4");
  EXPECT_EQ(1, next.commandSucceeded());
  next.releaseResults();
}

TEST_F(ResultSetTest, WriteTextNeedsASucceededResultAndATextPointer) {
  run(c_, "create table wt (id int, body text null)");
  run(c_, "insert into wt (id, body) values (1, 'old')");
  SybaseResultSet r = c_.execute("select id from wt");
  ASSERT_EQ(1, r.hasResultSet());
  ASSERT_EQ(1, r.next());
  std::string value = "new";
  testsupport::RecordingListener quiet;
  SybaseConnection::setMessageListener(&quiet);
  EXPECT_EQ(0, r.writeTextValue("wt.id", 1, value));  // an int column has no text pointer
  r.releaseResults();
  // The column is read again from the server to show that the refused write left the old value in
  // place.
  SybaseResultSet later = c_.execute("select body from wt");
  ASSERT_EQ(1, later.hasResultSet());
  ASSERT_EQ(1, later.next());
  EXPECT_EQ("old", later.getStringValue(1));
  later.releaseResults();
}

}  // namespace
