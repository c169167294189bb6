/*
 * Compares the local ISO form and the Unix form of a time with fixed strings and with the output
 * of the date command. The ISO form depends on the time zone of the process, so each test that
 * expects a particular local time holds a TimeZone object during the conversion. The rest covers
 * the caller's buffer, five-digit years and times that cannot be converted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "ZelTime.h"

namespace {

// Sets TZ for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Tells an unset TZ from an empty one, so the destructor can remove the variable or put its
    // text back.
    hadOld_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (hadOld_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (hadOld_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool hadOld_;
  std::string old_;
};

// GNU date as the oracle of the local date and time.
std::string dateOf(const char* zone, long seconds) {
  // TZ is set for the command alone, so the result does not depend on this process's zone. The
  // zone must not contain a single quote.
  const std::string command =
      std::string("TZ='") + zone + "' date -d @" + std::to_string(seconds) + " +%Y-%m-%dT%H:%M:%S";
  FILE* pipe = ::popen(command.c_str(), "r");
  // This text can never equal a time, so the comparison fails visibly.
  if (pipe == nullptr) return "popen failed";
  char line[64] = {0};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string text = read ? line : "";
  // fgets keeps the line break.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(ZelTime, IsoStringAgainstDateInSeveralZones) {
  // POSIX zone strings, so no time zone database is needed.
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "XYZ-5:30",
                         "CET-1CEST,M3.5.0,M10.5.0/3"};
  // 1711846800 is the very second at which the CET zone goes from 02:00 to 03:00, and 2147483647
  // is the last second a signed 32-bit count can hold.
  const long times[] = {0, 951782400 /* leap day 2000 */, 1711846800 /* near a DST change */,
                        2147483647, 4102444800 /* 2100 */};
  for (const char* zone : zones) {
    TimeZone tz(zone);
    for (long seconds : times) {
      const std::string iso = ZelTime::asISOTimeString(ACE_Time_Value(seconds, 42));
      EXPECT_EQ(26u, iso.size()) << iso;
      // Microseconds are padded to six digits, so 42 becomes ".000042".
      EXPECT_EQ(dateOf(zone, seconds) + ".000042", iso) << zone << " " << seconds;
    }
  }
}

TEST(ZelTime, EdgeCasesOfBothForms) {
  TimeZone utc("UTC0");
  EXPECT_EQ("1970-01-01T00:00:00.000005", ZelTime::asISOTimeString(ACE_Time_Value(0, 5)));
  EXPECT_EQ("0.000005", ZelTime::asUnixTimeString(ACE_Time_Value(0, 5)));
  EXPECT_EQ("1700000000.123456", ZelTime::asUnixTimeString(ACE_Time_Value(1700000000, 123456)));
  EXPECT_EQ("2023-11-14T22:13:20.123456",
            ZelTime::asISOTimeString(ACE_Time_Value(1700000000, 123456)));

  // 26 characters and the terminating null.
  char buffer[27];
  EXPECT_EQ(buffer, ZelTime::asISOTimeString(ACE_Time_Value(0, 5), buffer));
  EXPECT_STREQ("1970-01-01T00:00:00.000005", buffer);
}

TEST(ZelTime, OneUnixStringTwoIsoStrings) {
  const ACE_Time_Value when(1700000000, 1);
  std::string utcIso, eastIso;
  {
    TimeZone tz("UTC0");
    utcIso = ZelTime::asISOTimeString(when);
  }
  {
    TimeZone tz("XYZ-5:30");
    eastIso = ZelTime::asISOTimeString(when);
  }
  EXPECT_NE(utcIso, eastIso);
  // POSIX offsets count westwards, so "XYZ-5:30" lies 5:30 ahead of UTC: 22:13:20 becomes 03:43:20
  // on the next day.
  EXPECT_EQ("2023-11-15T03:43:20.000001", eastIso);
  EXPECT_EQ("1700000000.000001", ZelTime::asUnixTimeString(when));
}

// A five-digit year makes the text 27 characters long. The string form returns all of it, while
// the buffer form keeps 26 and the null, losing the final 7.
TEST(ZelTime, BufferFormNeverWritesPast27Bytes) {
  TimeZone utc("UTC0");
  const ACE_Time_Value year10000(253402300800LL, 7);
  EXPECT_EQ("10000-01-01T00:00:00.000007", ZelTime::asISOTimeString(year10000));
  char buffer[28];
  // A marker just beyond the 27 bytes that may be written.
  buffer[27] = 'Z';
  ZelTime::asISOTimeString(year10000, buffer);
  EXPECT_EQ('\0', buffer[26]);
  EXPECT_EQ('Z', buffer[27]);
  EXPECT_STREQ("10000-01-01T00:00:00.00000", buffer);
}

TEST(ZelTime, FailedConversionGivesZeroFields) {
  // With a 64-bit time_t the year of this time does not fit the int in struct tm, so the
  // conversion fails. The date and time fields become zeros, but the microseconds are still
  // written.
  const ACE_Time_Value beyond(std::numeric_limits<time_t>::max(), 3);
  EXPECT_EQ("0000-00-00T00:00:00.000003", ZelTime::asISOTimeString(beyond));
}

}  // namespace
