/*
 * The clock is read once, so the seconds and their fraction belong to the same instant; the
 * fraction is prepared as a separate text and appended to the date.
 */
#include "vrmTime.h"

#include <cstdio>
#include <ctime>

vrmCOMPL_STAT vrmGenDayTimPrec(char* dayTime, size_t size, int precision, vrmERROR* error) {
  if (dayTime == nullptr || precision < 0 || precision > 6) {
    if (error)
      errAdd(error, "vrm", "vrmGenDayTimPrec", "vrmGenDayTimPrec: invalid precision %d", precision);
    return vrmFAILURE;
  }
  timespec now;
  tm utc;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || gmtime_r(&now.tv_sec, &utc) == nullptr) {
    if (error) errAdd(error, "vrm", "vrmGenDayTimPrec", "vrmGenDayTimPrec: clock not readable");
    return vrmFAILURE;
  }
  char fraction[24] = "";
  if (precision > 0) {
    long divisor = 1;
    // For precision 3 the loop runs six times, giving 1000000, so 123456789 nanoseconds become
    // ".123". Digits are cut off, not rounded, so no carry into the seconds can arise.
    for (int i = precision; i < 9; ++i) divisor *= 10;
    std::snprintf(fraction, sizeof fraction, ".%0*ld", precision, now.tv_nsec / divisor);
  }
  int n = std::snprintf(dayTime, size, "%04d-%02d-%02dT%02d:%02d:%02d%s", utc.tm_year + 1900,
                        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
  // A return value equal to size already means that the last character was cut off.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    if (error)
      errAdd(error, "vrm", "vrmGenDayTimPrec", "vrmGenDayTimPrec: buffer of %d bytes too small",
             static_cast<int>(size));
    return vrmFAILURE;
  }
  return vrmSUCCESS;
}
