/*
 * Converts date texts and Modified Julian Dates to the repository's negated seconds since 1980.
 * Texts pass through strptime() and mktime(), hence the process's time zone; Julian dates are
 * plain arithmetic.
 */
#include "ArcTime.h"

#include <ctime>
#include <string>

namespace {
// Seconds from 1970-01-01 to 1980-01-01.
constexpr long UNIX_1980 = 315532800L;
// Modified Julian Date of 1980-01-01.
constexpr double MJD_1980 = 44239.0;
}  // namespace

long stringToUnixTime(const ZelCString& dateString) {
  std::string text = dateString.str();
  if (text.size() > 10) {
    text.resize(19 < text.size() ? 19 : text.size());
  } else {
    text += "T00:00:00";
  }
  const size_t t = text.find('T');
  if (t != std::string::npos) text[t] = ' ';
  struct tm broken = {};
  if (!strptime(text.c_str(), "%Y-%m-%d %T", &broken)) return 0;
  const time_t seconds = mktime(&broken);
  if (seconds == static_cast<time_t>(-1)) return 0;
  return static_cast<long>(seconds);
}

long stringToUnixTime80(const ZelCString& dateString) {
  const long unixTime = stringToUnixTime(dateString);
  return unixTime == 0 ? 0 : UNIX_1980 - unixTime;
}

// From 1980 on, adding 0.5 before the cast rounds to the nearest second: 44239.5 gives 43200,
// negated to -43200.
long MjdToUnixTime80(MJD_DATE mjd) { return -static_cast<long>((mjd - MJD_1980) * 86400.0 + 0.5); }
