// TimeStamp as the data client and the log table writer use it: date texts on the
// same scale as the clock, and a date and time text the database takes as datetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "TimeStamp.h"

namespace {

std::string gnuDate(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/date", "-u"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram(argv, "", &out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ZelUtilsTimeStampDateTimeTest, DateTextsLieOnTheClockScale) {
  for (const char* date : {"2006-01-01", "2008-02-29", "2026-03-01", "1999-12-31", "2037-12-31"}) {
    SCOPED_TRACE(date);
    const double unixSeconds = std::stod(gnuDate({"-d", date, "+%s"}));
    const TimeStamp stamp(date);
    ASSERT_EQ(0, stamp.status());
    EXPECT_DOUBLE_EQ(TimeStamp::unixToMjd(unixSeconds), stamp.mjd_);
    EXPECT_EQ(date, std::string(stamp.getDate()));
  }
  // The clock and a date text: today's start is not later than now, tomorrow is.
  const TimeStamp now;
  const TimeStamp today(
      gnuDate({"-d", "@" + std::to_string(static_cast<long long>(now.unixTime())), "+%F"}).c_str());
  EXPECT_LE(today.mjd_, now.mjd_);
  EXPECT_GT(today.mjd_ + 1, now.mjd_);
}

TEST(ZelUtilsTimeStampDateTimeTest, DateAndTimeTextIsADatabaseDatetime) {
  testsupport::DbServer db;
  const long long times[] = {1199149323, 1700000000, 1772409599, 946684799, 2145916800};
  for (long long t : times) {
    SCOPED_TRACE(t);
    const TimeStamp stamp = TimeStamp::fromUnix(static_cast<double>(t));
    const std::string text = std::string(stamp.asString("%x ")) + stamp.getTime();
    const std::vector<std::string> rows =
        db.query("select convert(varchar(30), convert(datetime, '" + text + "'), 23)");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(gnuDate({"-d", "@" + std::to_string(t), "+%Y-%m-%dT%H:%M:%S"}), rows[0]);
  }
}

}  // namespace
