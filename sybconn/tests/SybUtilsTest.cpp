// SybUtils, SybaseStatus, the default listener and the server-less paths of the
// connection and result classes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "LocalTime.h"
#include "SybUtils.h"
#include "SybaseConnection.h"

// Passes calls on to padNumber for the tests. It stands in the global namespace because a friend
// declaration in another header could not name a type from the unnamed namespace below.
struct SybUtilsTestAccess {
  static std::string padNumber(int n, int width) { return SybUtils::padNumber(n, width); }
};

namespace {

using testsupport::localTime;

// Runs each test in Berlin time, which has both winter and summer time, and puts the caller's zone
// back afterwards.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer from getenv. The
    // separate flag tells an unset TZ from an empty one, which mean different things to the C
    // library.
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library must take up the restored zone, or later tests would keep running in Berlin
    // time.
    tzset();
  }
  // Arguments follow DBDATEREC: the year is complete, the month counts from 0 and the day of the
  // year from 1. So 2 March 2009 is month 2 and day 31 + 28 + 2 = 61.
  static DBDATEREC record(int year, int month0, int mday, int yday, int wday, int hour, int minute,
                          int second, int msecond) {
    DBDATEREC d{};
    d.dateyear = year;
    d.datemonth = month0;
    d.datedmonth = mday;
    d.datedyear = yday;
    d.datedweek = wday;
    d.datehour = hour;
    d.dateminute = minute;
    d.datesecond = second;
    d.datemsecond = msecond;
    return d;
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

// Each single quote is doubled, and quoting then adds one at either end: two quotes become four
// when escaped and six when quoted. Double quotes and backslashes pass through unchanged.
TEST(SybUtilsQuoting, EscapesAndQuotesSingleQuotesOnly) {
  struct Case {
    const char* value;
    const char* escaped;
    const char* quoted;
  } cases[] = {
      {"plain text", "plain text", "'plain text'"},
      {"'", "''", "''''"},
      {"it's", "it''s", "'it''s'"},
      {"''", "''''", "''''''"},
      {"", "", "''"},
      {"a\"b\\c", "a\"b\\c", "'a\"b\\c'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.escaped, SybUtils::escapeForSQL(c.value)) << c.value;
    EXPECT_EQ(c.quoted, SybUtils::quoteForSQL(c.value)) << c.value;
  }
}

TEST(SybUtilsPadding, PadsInFrontAndNeverShortens) {
  EXPECT_EQ("07", SybUtilsTestAccess::padNumber(7, 2));
  EXPECT_EQ("123", SybUtilsTestAccess::padNumber(123, 2));
  // Zeros go in front of the finished text, sign included: -5 is two characters long, so width 3
  // adds one zero before the minus.
  EXPECT_EQ("0-5", SybUtilsTestAccess::padNumber(-5, 3));
  EXPECT_EQ("0", SybUtilsTestAccess::padNumber(0, 0));
}

TEST_F(LocalTime, FormatsUnixTimesAsServerLiterals) {
  const time_t t = localTime(2009, 3, 2, 0, 0, 0) + 5;
  // 7000 microseconds are 7 milliseconds, printed with three digits as 007.
  timeval tv{t, 7000};
  EXPECT_EQ("00:00:05:007 03/02/2009", SybUtils::convertFromUnixTimeval(tv));
  // The flag puts the day before the month: 2 March gives 02/03 with true and 03/02 with false.
  EXPECT_EQ("00:00:05 02/03/2009", SybUtils::convertFromUnixTime(t, true));
  EXPECT_EQ("00:00:05 03/02/2009", SybUtils::convertFromUnixTime(t, false));
  EXPECT_EQ("02/03/2009 00:00:05", SybUtils::dateToString(t));

  // Milliseconds truncate; a summer time prints its local wall clock.
  const time_t summer = localTime(2009, 7, 14, 23, 59, 59);
  // 999999 microseconds print as 999; rounding up would have to carry into the next second and, at
  // this time of day, into the next date.
  timeval late{summer, 999999};
  EXPECT_EQ("23:59:59:999 07/14/2009", SybUtils::convertFromUnixTimeval(late));
  EXPECT_EQ(1247608799, summer);  // 21:59:59 UTC
}

TEST_F(LocalTime, FormatsBrokenDownTimeAsGiven) {
  tm t{};
  // A tm counts years from 1900 and months from 0, so 9 and 11 below print as 1909 and 12.
  t.tm_year = 9;  // 1909
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ("07:08:09 31/12/1909", SybUtils::convertFromUnixTime(t, true));
  EXPECT_EQ("07:08:09 12/31/1909", SybUtils::convertFromUnixTime(t, false));
}

TEST_F(LocalTime, UncomputableLocalTimeGivesEmptyText) {
  // With a 64-bit time_t the year of this moment does not fit the int in a tm, so no local time
  // can be computed. The formatters must answer with empty text and not with leftover fields.
  const time_t huge = std::numeric_limits<time_t>::max();
  EXPECT_EQ("", SybUtils::convertFromUnixTime(huge, true));
  EXPECT_EQ("", SybUtils::convertFromUnixTimeval(timeval{huge, 0}));
  EXPECT_EQ("", SybUtils::dateToString(huge));
}

TEST_F(LocalTime, ConvertsDateRecordsInLocalTime) {
  struct Case {
    DBDATEREC record;
    time_t expectedSeconds;
    long expectedMicros;
  } cases[] = {
      // Monday 2 March 2009, 00:00:05.007 (winter time)
      {record(2009, 2, 2, 61, 1, 0, 0, 5, 7), localTime(2009, 3, 2, 0, 0, 5), 7000},
      // Wednesday 1 July 2009, 12:00 (summer time: 10:00 UTC)
      {record(2009, 6, 1, 182, 3, 12, 0, 0, 999), 1246442400, 999000},
      // first second of 1970 local time is one hour before the epoch
      {record(1970, 0, 1, 1, 4, 0, 0, 0, 0), -3600, 0},
  };
  for (const auto& c : cases) {
    // Left without initial values on purpose of the checks below: each field they read has to be
    // written by the conversion.
    tm t;
    SybUtils::convertToUnixTime(c.record, t);
    EXPECT_EQ(c.record.dateyear - 1900, t.tm_year);
    EXPECT_EQ(c.record.datemonth, t.tm_mon);
    EXPECT_EQ(c.record.datedmonth, t.tm_mday);
    EXPECT_EQ(c.record.datedweek, t.tm_wday);
    // DBDATEREC counts days of the year from 1 and tm from 0, so day 61 becomes 60.
    EXPECT_EQ(c.record.datedyear - 1, t.tm_yday);
    // Minus one leaves it to mktime to decide on summer time. With 0 the July case would be taken
    // as winter time and come out an hour late.
    EXPECT_EQ(-1, t.tm_isdst);
    timeval tv{};
    SybUtils::convertToUnixTimeval(c.record, tv);
    // Berlin is one hour ahead of UTC in winter, so local midnight on 1 January 1970 is expected
    // as -3600. A negative result is a valid time here, not an error.
    EXPECT_EQ(c.expectedSeconds, tv.tv_sec);
    EXPECT_EQ(c.expectedMicros, tv.tv_usec);
  }
}

// SYBDEBUG is read once per process, so each case runs in a child process.
TEST(SybUtilsVerbose, ReadsSybdebugOnceAtTheFirstQuestion) {
  // In this style the child runs the test binary anew, so it does not inherit a SYBDEBUG value
  // that the parent has already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* value;  // null: unset
    // Calls setVerbose(false) before the first question. The environment is still read at that
    // question and wins, so a value of 1 gives verbose.
    bool setFalseFirst;
    int expected;
  } cases[] = {
      {nullptr, false, 0}, {"0", false, 0}, {"-1", false, 0},
      {"word", false, 0},  {"1", false, 1}, {"1", true, 1},
  };
  for (const auto& c : cases) {
    // The child reports through its exit code: 1 for verbose, 0 for quiet, and 3 if the second
    // answer differs from the first after SYBDEBUG was changed.
    EXPECT_EXIT(
        {
          if (c.value) {
            setenv("SYBDEBUG", c.value, 1);
          } else {
            unsetenv("SYBDEBUG");
          }
          if (c.setFalseFirst) SybUtils::setVerbose(false);
          const bool first = SybUtils::isVerbose();
          setenv("SYBDEBUG", first ? "0" : "1", 1);  // never read again
          std::exit(first == SybUtils::isVerbose() ? (first ? 1 : 0) : 3);
        },
        ::testing::ExitedWithCode(c.expected), "")
        << (c.value ? c.value : "(unset)");
  }
}

TEST(SybUtilsOutOfMemory, PrintsAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is a regular expression matched against the child's stderr, so the full stops are
  // escaped.
  EXPECT_DEATH(SybUtils::outOfMemory(), "Not enough memory to continue\\. Aborting\\.");
}

TEST(SybaseStatusTest, BuildsBothFormsAndAnswersByKind) {
  // The client form fills the DB-Library side only: a null operating-system text becomes an empty
  // string, and the server's message number and line stay 0.
  SybaseStatus client(9, 20009, -1, const_cast<char*>("cannot connect"), nullptr);
  EXPECT_FALSE(client.isServerError());
  EXPECT_EQ(20009, client.errorCode());
  EXPECT_STREQ("cannot connect", client.errorMessage());
  EXPECT_EQ(9, client.severity());
  EXPECT_EQ("", client.serverName());
  EXPECT_EQ("", client.oserrstr);
  EXPECT_EQ(0, client.msgno);
  EXPECT_EQ(0, client.line);

  SybaseStatus server(2714L, 3, 16, const_cast<char*>("exists"), const_cast<char*>("TESTSRV"),
                      nullptr, 4);
  EXPECT_TRUE(server.isServerError());
  EXPECT_EQ(2714, server.errorCode());
  EXPECT_STREQ("exists", server.errorMessage());
  // severity() answers from the side that fits the kind of status: 16 here, while dbLibSeverity
  // stays 0.
  EXPECT_EQ(16, server.severity());
  EXPECT_EQ("TESTSRV", server.serverName());
  EXPECT_EQ("", server.procname);
  EXPECT_EQ(0, server.dberr);
  EXPECT_EQ(0, server.dbLibSeverity);
  EXPECT_EQ(3, server.msgstate);
  EXPECT_EQ(4, server.line);
}

TEST(DefaultMessageListenerTest, WritesErrorsAlwaysAndMessagesOnlyWhenVerbose) {
  DefaultMessageListener l;
  SybUtils::setVerbose(false);
  ::testing::internal::CaptureStderr();
  // The operating-system part appears only for a real error number: 111 prints it, while -1
  // without a text and 0 with "Success" leave it out.
  l.errorMessage(9, 20009, 111, const_cast<char*>("Unable to connect"),
                 const_cast<char*>("Connection refused"));
  l.errorMessage(2, 20012, -1, const_cast<char*>("Server name not found"), nullptr);
  l.errorMessage(2, 20012, 0, const_cast<char*>("Server name not found"),
                 const_cast<char*>("Success"));
  // Verbose is off, so this call must add nothing to the captured text.
  l.infoMessage(5701, 1, 0, const_cast<char*>("quiet"), const_cast<char*>("S"), nullptr, 1);
  EXPECT_EQ(
      "DB-Library error:\n\tUnable to connect\nOperating-system error:\n\tConnection refused\n"
      "DB-Library error:\n\tServer name not found\n"
      "DB-Library error:\n\tServer name not found\n",
      ::testing::internal::GetCapturedStderr());

  SybUtils::setVerbose(true);
  ::testing::internal::CaptureStderr();
  l.infoMessage(5701, 2, 10, const_cast<char*>("changed"), const_cast<char*>("TESTSRV"),
                const_cast<char*>("sp_x"), 3);
  l.infoMessage(0, 1, 0, nullptr, nullptr, const_cast<char*>(""), 0);
  EXPECT_EQ(
      "Msg 5701, Level 10, State 2\nServer 'TESTSRV', Procedure 'sp_x', Line 3\n\tchanged\n"
      "Msg 0, Level 0, State 1\n\n\t\n",
      ::testing::internal::GetCapturedStderr());
  SybUtils::setVerbose(false);
}

// A result without a connection must answer every call and not crash. Counts, lengths and types
// give -1, but values give 0 or empty text, which real data can also hold; isNull() answers 1.
TEST(SybaseResultSetEmpty, AnswersEveryGetterWithItsFailedValue) {
  SybaseResultSet r;
  EXPECT_EQ(0, r.isValid());
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_EQ(-1, r.getColumnCount());
  EXPECT_EQ(nullptr, r.getColumnName(1));
  EXPECT_EQ(-1, r.getColumnType(1));
  EXPECT_EQ(-1, r.getColumnLength(1));
  EXPECT_EQ(-1, r.getDataLength(1));
  EXPECT_EQ(nullptr, r.getData(1));
  EXPECT_EQ(1, r.isNull(1));
  EXPECT_EQ("", r.getStringValue(1));
  EXPECT_EQ("", r.getDateStringValue(1));
  EXPECT_EQ(0, r.getLongValue(1));
  EXPECT_EQ(0.0, r.getDoubleValue(1));
  EXPECT_EQ(0, r.getBooleanValue(1));
  EXPECT_EQ(0, r.getDateAsTimeTValue(1));
  // The odd values must survive, since a failed conversion leaves the caller's timeval alone.
  timeval tv{12, 34};
  EXPECT_EQ(0, r.getDateAsTimevalValue(1, tv));
  EXPECT_EQ(12, tv.tv_sec);
  EXPECT_EQ(34, tv.tv_usec);
  EXPECT_EQ(0, r.next());
  EXPECT_EQ(0, r.hasResultSet());
  EXPECT_EQ(0, r.skipResultSet(3));
  EXPECT_EQ(-1, r.getRowCount());
  std::string value = "x";
  EXPECT_EQ(0, r.writeTextValue("t.c", 1, value));
  r.releaseResults();
}

TEST(SybaseConnectionOffline, RefusesNullArgumentsAndUnconnectedCommands) {
  // Verbose mode makes the refusals visible, and DEBUG_SQL would echo the statement if execute got
  // as far as sending it.
  SybUtils::setVerbose(true);
  setenv("DEBUG_SQL", "", 1);
  SybaseConnection c;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(0, c.connect(nullptr, "u", "p"));
  EXPECT_EQ(0, c.connect("S", nullptr, "p"));
  EXPECT_EQ(0, c.connect("S", "u", nullptr));
  SybaseResultSet r = c.execute("select 1");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string missing = "SybaseConnection missing one of user, password or server name.\n";
  EXPECT_EQ(missing + missing + missing, out);  // no DEBUG_SQL line: nothing was sent
  EXPECT_EQ(SybaseConnection::NotInitialized, c.getCommandIndex());
  EXPECT_EQ("", c.getDb());
  EXPECT_EQ(0, c.isConnected());
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_EQ(0, r.isValid());
  EXPECT_EQ(nullptr, c.getDbProcess());

  // With no connection to close the call returns 0, but it still moves the index from
  // NotInitialized to Initialized.
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(SybaseConnection::Initialized, c.getCommandIndex());
  unsetenv("DEBUG_SQL");
  SybUtils::setVerbose(false);
}

// The shared empty connection takes calls like any other and hands out a failed result, so callers
// need no null check for it.
TEST(SybUtilsEmptyConnection, IsNeverConnected) {
  EXPECT_EQ(0, SybUtils::EmptyConnection.isConnected());
  EXPECT_EQ(0, SybUtils::EmptyConnection.execute("select 1").commandSucceeded());
}

}  // namespace
