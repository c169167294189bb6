// Wall-clock times of the tests that read dates, as the process's time zone (TZ) has them.
#pragma once

#include <ctime>

namespace testsupport {

// The seconds since the epoch of a local time; daylight saving as the zone has it then.
inline time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

}  // namespace testsupport
