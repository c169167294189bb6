// TimeStamp against GNU date as the oracle, and its parsing as a table.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "TimeStamp.h"

namespace {

// The leading @ makes date read the number as Unix seconds, and -u keeps the answer in UTC. The
// final newline is stripped so that results compare directly with the stamp's texts.
std::string gnuDate(long long unixSeconds, const char* format) {
  std::string out;
  int rc = testsupport::runProgram(
      {"/usr/bin/date", "-u", "-d", "@" + std::to_string(unixSeconds), std::string("+") + format},
      "", &out);
  EXPECT_EQ(0, rc);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ZelUtilsTimeStampTest, MjdEpochAndReferenceDates) {
  EXPECT_STREQ("1970-01-01", TimeStamp(40587.0).getDate());
  // The half day after the whole MJD is noon, since an MJD begins at midnight.
  EXPECT_STREQ("2004-01-01T12:00:00.000", TimeStamp(53005.5).getTimeStamp());
  TimeStamp parsed("2004-01-01T12:00:00");
  ASSERT_EQ(0, parsed.status());
  EXPECT_DOUBLE_EQ(53005.5, parsed.mjd());
}

TEST(ZelUtilsTimeStampTest, TextsAndNightAgreeWithGnuDate) {
  // Around midnight and around the 12:00 UTC night change, a leap day, far dates.
  const long long times[] = {0,         1072958399, 1072958400, 1072915199, 1072915200, 951825600,
                             951868799, 4102444800, 1234567890, 1700000000, -86400 * 3, 1719835199};
  for (long long t : times) {
    TimeStamp stamp = TimeStamp::fromUnix(static_cast<double>(t));
    SCOPED_TRACE(t);
    EXPECT_EQ(gnuDate(t, "%Y-%m-%dT%H:%M:%S.000"), stamp.getTimeStamp());
    EXPECT_EQ(gnuDate(t, "%F"), stamp.getDate());
    EXPECT_EQ(gnuDate(t, "%T"), stamp.getTime());
    // 43200 seconds are the 12 hours of the night shift. 1072958399 is 11:59:59 on 2004-01-01 and
    // belongs to the night of 2003-12-31; one second later the night is 2004-01-01.
    EXPECT_EQ(gnuDate(t - 43200, "%F"), stamp.getNight());
    // The date part is copied into a std::string before the time is added, and each comes from its
    // own buffer.
    EXPECT_EQ(gnuDate(t, "%m/%d/%y %T"), std::string(stamp.asString("%x ")) + stamp.getTime());
    std::ostringstream out;
    out << stamp;
    EXPECT_EQ(gnuDate(t, "%Y-%m-%dT%H:%M:%S"), out.str());
  }
}

TEST(ZelUtilsTimeStampTest, ParsesTheTextForms) {
  // Rejected texts expect an empty time stamp, which also checks that formatting honours the
  // status.
  struct Case {
    const char* text;
    int status;
    const char* timeStamp;
  } cases[] = {
      {"2010-05-03", 0, "2010-05-03T00:00:00.000"},
      {"2010-05-03T09:12:44", 0, "2010-05-03T09:12:44.000"},
      {"2010-05-03T09:12:44.5", 0, "2010-05-03T09:12:44.500"},
      {"2010-05-03T09:12:44.1234", 0, "2010-05-03T09:12:44.123"},
      {"ZEB.2010-05-03T09:12:44.123.fits", 0, "2010-05-03T09:12:44.123"},
      {"/data/2010-05-02/ZEB.2010-05-03T09:12:44.123.fits", 0, "2010-05-03T09:12:44.123"},
      {"2000-02-29", 0, "2000-02-29T00:00:00.000"},
      {"2001-02-29", 1, ""},
      {"2010-13-01", 1, ""},
      {"2010-05-03T24:00:00", 1, ""},
      {"2010-05-03T09:12", 1, ""},
      {"2010-05-03 ", 1, ""},
      {"2010-5-3", 1, ""},
      {"ZEB.2010-05-03.fits", 1, ""},
      {"ZEB.2010-05-03T09:12:44.fit", 1, ""},
      {"", 1, ""},
      {"yesterday", 1, ""},
  };
  for (const Case& c : cases) {
    TimeStamp stamp(c.text);
    SCOPED_TRACE(c.text);
    // Any non-zero status counts as failure, so the table does not depend on the exact code.
    EXPECT_EQ(c.status, stamp.status() != 0 ? 1 : 0);
    EXPECT_STREQ(c.timeStamp, stamp.getTimeStamp());
  }
  EXPECT_NE(0, TimeStamp(static_cast<const char*>(nullptr)).status());
}

TEST(ZelUtilsTimeStampTest, TimeStampTextReadsBack) {
  TimeStamp stamp(55000.123456789);
  TimeStamp back(stamp.getTimeStamp());
  ASSERT_EQ(0, back.status());
  // The text keeps whole milliseconds, so reading it back may differ by half of one, written here
  // as a fraction of a day.
  EXPECT_NEAR(stamp.mjd(), back.mjd(), 0.0005 / 86400);
  struct tm fields;
  double secs = 0;
  ASSERT_EQ(0, stamp.getTmTime(fields, secs));
  EXPECT_EQ(2009 - 1900, fields.tm_year);
  // Months count from 0, so 5 is June; MJD 55000 is 2009-06-18.
  EXPECT_EQ(5, fields.tm_mon);
  EXPECT_EQ(18, fields.tm_mday);
  // 0.123456789 of a day is about 10666.6666 s, or 02:57:46.6666, and the fraction must appear in
  // secs while tm_sec holds 46.
  EXPECT_NEAR(fields.tm_sec + 0.6666, secs, 0.001);
}

TEST(ZelUtilsTimeStampTest, ClockFollowsTimestampNow) {
  // Thirty seconds before noon still belongs to the previous day's night; the next setting,
  // exactly noon, starts the new one.
  setenv("TIMESTAMP_NOW", "2026-03-01T11:59:30", 1);
  EXPECT_STREQ("2026-02-28", TimeStamp().getNight());
  setenv("TIMESTAMP_NOW", "2026-03-01T12:00:00", 1);
  EXPECT_STREQ("2026-03-01", TimeStamp().getNight());
  // A plain number is read as Unix seconds: one day after the epoch is MJD 40587 + 1.
  setenv("TIMESTAMP_NOW", "86400", 1);
  EXPECT_DOUBLE_EQ(40588.0, TimeStamp().mjd());
  // Without this the last check would see the fixed clock, and so would tests running later in the
  // same process. MJD 60000 fell in February 2023, so a correctly set system clock is past it.
  unsetenv("TIMESTAMP_NOW");
  EXPECT_GT(TimeStamp().mjd(), 60000.0);
}

}  // namespace
