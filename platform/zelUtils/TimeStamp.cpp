/*
 * Converts between texts, Modified Julian Dates and calendar fields. Input texts go through
 * parseIso, directly or after parseArchiveName has cut out the date part, and end as a day count
 * plus a fraction of a day. For output, the MJD is rounded to whole milliseconds first, then split
 * into calendar fields and formatted into a buffer of the object. A non-zero status_ makes the
 * text forms empty. Since those buffers are written by const methods, threads sharing one object
 * need their own locking.
 */
#include "TimeStamp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <ostream>
#include <string>
#include <sys/time.h>

namespace {

constexpr long long MILLIS_PER_DAY = 86400000LL;
constexpr long long NIGHT_OFFSET_MILLIS = 12LL * 3600 * 1000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 in this count: era 4, year 369 and day 306 give 584388
  // + 135080 = 719468, hence 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(long long y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly n digits.
bool digits(const char*& p, int n, unsigned& value) {
  value = 0;
  for (int i = 0; i < n; ++i, ++p) {
    // The terminating zero is not a digit, so a short text stops here and is not read past its
    // end.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return true;
}

// "YYYY-MM-DD" with an optional "Thh:mm:ss[.f...]"; the whole text must be used.
bool parseIso(const char* p, double& mjd) {
  unsigned y, mo, d, h = 0, mi = 0, s = 0;
  // The tests run left to right and stop at the first mismatch, so p never moves on beyond the
  // terminating zero.
  if (!digits(p, 4, y) || *p++ != '-' || !digits(p, 2, mo) || *p++ != '-' || !digits(p, 2, d))
    return false;
  double fraction = 0;
  if (*p == 'T') {
    ++p;
    if (!digits(p, 2, h) || *p++ != ':' || !digits(p, 2, mi) || *p++ != ':' || !digits(p, 2, s))
      return false;
    if (*p == '.') {
      ++p;
      double scale = 0.1;
      if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        fraction += (*p++ - '0') * scale;
        scale /= 10;
      }
    }
  }
  if (*p != '\0') return false;
  // The month range must be tested before daysInMonth, which uses the month as an array index.
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return false;
  const double seconds = h * 3600.0 + mi * 60.0 + s + fraction;
  // 2004-01-01T12:00:00 gives 12418 + 40587 + 0.5 = 53005.5.
  mjd = static_cast<double>(daysFromCivil(y, mo, d)) + TimeStamp::MJD_UNIX_EPOCH +
        seconds / TimeStamp::SECONDS_PER_DAY;
  return true;
}

// An archive file name: "<id>.<date and time>.fits", possibly under a directory.
bool parseArchiveName(const char* text, double& mjd) {
  const char* base = std::strrchr(text, '/');
  std::string name = base ? base + 1 : text;
  const std::string suffix = ".fits";
  // The length test comes first so that the subtraction below cannot wrap around.
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  name.resize(name.size() - suffix.size());
  // The first dot ends the id; a later one belongs to the fraction of the seconds.
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string stamp = name.substr(dot + 1);
  // A date alone is refused here, although parseIso would take it.
  return stamp.find('T') != std::string::npos && parseIso(stamp.c_str(), mjd);
}

locale_t cLocale() {
  // Created at the first call and kept for the life of the process, so output does not follow the
  // program's locale.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

void civilFromMillis(long long millis, struct tm& fields) {
  long long days = millis / MILLIS_PER_DAY;
  long long rest = millis % MILLIS_PER_DAY;
  // Division truncates towards zero, so instants before 1970 need a borrow: -1 ms becomes day -1
  // with 86399999 ms, which is 23:59:59.
  if (rest < 0) {
    rest += MILLIS_PER_DAY;
    --days;
  }
  time_t seconds = static_cast<time_t>(days * 86400 + rest / 1000);
  gmtime_r(&seconds, &fields);
}

}  // namespace

double TimeStamp::now() {
  const char* fixed = std::getenv("TIMESTAMP_NOW");
  if (fixed != nullptr && *fixed != '\0') {
    char* end = nullptr;
    double seconds = std::strtod(fixed, &end);
    // The number must use the whole text. In "2026-03-01" strtod stops after 2026, so the value
    // goes on to parseIso; if that fails too, the system clock answers.
    if (end != fixed && *end == '\0') return seconds;
    double mjd;
    if (parseIso(fixed, mjd)) return (mjd - MJD_UNIX_EPOCH) * SECONDS_PER_DAY;
  }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

TimeStamp::TimeStamp() : TimeStamp(unixToMjd(now())) {}

TimeStamp::TimeStamp(const char* text) : TimeStamp(0.0) {
  // Invalid until a parse succeeds; a failed text leaves mjd_ at 0.
  status_ = 1;
  if (text == nullptr) return;
  double mjd;
  if (parseIso(text, mjd) || parseArchiveName(text, mjd)) {
    mjd_ = mjd;
    status_ = 0;
  }
}

TimeStamp::TimeStamp(double mjd)
    : mjd_(mjd), buf_{}, status_(0), night_{}, stamp_{}, date_{}, time_{} {}

long long TimeStamp::epochMillis() const {
  return std::llround((mjd_ - MJD_UNIX_EPOCH) * static_cast<double>(MILLIS_PER_DAY));
}

const char* TimeStamp::formatMillis(char* out, size_t size, long long millis, const char* format,
                                    bool withMillis) const {
  out[0] = '\0';
  if (status_ != 0 || format == nullptr) return out;
  struct tm fields;
  civilFromMillis(millis, fields);
  size_t n = strftime_l(out, size, format, &fields, cLocale());
  // Five characters are needed: the point, three digits and the terminating zero.
  if (withMillis && n + 5 <= size) {
    long long ms = millis % 1000;
    if (ms < 0) ms += 1000;
    std::snprintf(out + n, size - n, ".%03lld", ms);
  }
  return out;
}

const char* TimeStamp::getNight() const {
  // 11:59:30 on 1 March becomes 23:59:30 on 28 February in a common year, so the morning counts to
  // the night that began the day before.
  return formatMillis(night_, sizeof night_, epochMillis() - NIGHT_OFFSET_MILLIS, "%Y-%m-%d",
                      false);
}

const char* TimeStamp::getTimeStamp() const {
  return formatMillis(stamp_, sizeof stamp_, epochMillis(), "%Y-%m-%dT%H:%M:%S", true);
}

const char* TimeStamp::getDate() const {
  return formatMillis(date_, sizeof date_, epochMillis(), "%Y-%m-%d", false);
}

const char* TimeStamp::getTime() const {
  return formatMillis(time_, sizeof time_, epochMillis(), "%H:%M:%S", false);
}

const char* TimeStamp::asString(const char* format) const {
  return formatMillis(buf_, sizeof buf_, epochMillis(), format, false);
}

int TimeStamp::getTmTime(struct tm& fields, double& secs) const {
  if (status_ != 0) return 1;
  // Rounded to microseconds from mjd_ itself, as epochMillis would lose the finer part.
  const long long micros = std::llround((mjd_ - MJD_UNIX_EPOCH) * SECONDS_PER_DAY * 1e6);
  long long seconds = micros / 1000000;
  long long rest = micros % 1000000;
  if (rest < 0) {
    rest += 1000000;
    --seconds;
  }
  time_t t = static_cast<time_t>(seconds);
  gmtime_r(&t, &fields);
  fields.tm_isdst = 0;
  secs = fields.tm_sec + rest / 1e6;
  return 0;
}

std::ostream& operator<<(std::ostream& out, const TimeStamp& stamp) {
  const char* text = stamp.getTimeStamp();
  // Nineteen characters end just before the milliseconds, which are cut off, not rounded. An
  // invalid stamp prints nothing.
  return out << std::string(text, std::min<size_t>(std::strlen(text), 19));
}
