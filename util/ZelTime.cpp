/*
 * Formats ACE time values as local ISO date and time or as decimal seconds. The buffer form calls
 * the string form and copies its result, so the two agree except where the buffer cuts the text.
 */
#include "ZelTime.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace ZelTime {

namespace {

// The buffer form's callers pass 27 bytes.
const std::size_t ISO_BUFFER_SIZE = 27;

}  // namespace

std::string asISOTimeString(const ACE_Time_Value& timeValue) {
  const time_t seconds = timeValue.sec();
  std::tm local{};
  // The -1900 and -1 cancel the offsets added below, so a failed conversion prints year 0000 and
  // month 00.
  if (::localtime_r(&seconds, &local) == nullptr) {
    local = std::tm{};
    local.tm_year = -1900;
    local.tm_mon = -1;
  }
  std::ostringstream text;
  text << std::setfill('0') << std::setw(4) << local.tm_year + 1900 << '-' << std::setw(2)
       << local.tm_mon + 1 << '-' << std::setw(2) << local.tm_mday << 'T' << std::setw(2)
       << local.tm_hour << ':' << std::setw(2) << local.tm_min << ':' << std::setw(2)
       << local.tm_sec << '.' << std::setw(6) << timeValue.usec();
  return text.str();
}

char* asISOTimeString(const ACE_Time_Value& timeValue, char* timeString) {
  // Years past 9999 make the text longer than the caller's buffer: cut it there.
  const std::string text = asISOTimeString(timeValue);
  // One byte is kept for the terminator. Year 10000 gives 27 characters, so the last microsecond
  // digit is dropped.
  const std::size_t length = std::min(text.size(), ISO_BUFFER_SIZE - 1);
  std::memcpy(timeString, text.data(), length);
  timeString[length] = '\0';
  return timeString;
}

std::string asUnixTimeString(const ACE_Time_Value& timeValue) {
  std::ostringstream text;
  // The padding keeps the fraction's value: 5 s and 42 microseconds must read 5.000042, not 5.42.
  text << timeValue.sec() << '.' << std::setfill('0') << std::setw(6) << timeValue.usec();
  return text.str();
}

}  // namespace ZelTime
