// Date and time class of libZelUtils: one instant as a Modified Julian Date, always
// UTC, with the text forms the on-line archive, the packer, the data client, the
// quality-control tools and the log daemon use.
//
// Text forms (every one UTC, formatted in the C locale):
//   getDate()       "YYYY-MM-DD"
//   getTime()       "hh:mm:ss"
//   getTimeStamp()  "YYYY-MM-DDThh:mm:ss.sss" (milliseconds, rounded)
//   getNight()      "YYYY-MM-DD" of the time 12 hours earlier: a night runs from
//                   12:00 UTC to 12:00 UTC the next day
//   operator<<      "YYYY-MM-DDThh:mm:ss"
//   asString(fmt)   strftime(fmt), e.g. asString("%x ") + getTime() is
//                   "MM/DD/YY hh:mm:ss"
// Each text operation has its own buffer (asString uses buf_), valid until the same
// operation runs again on the object, so std::string(asString("%x ")) + getTime() works.
//
// The present moment comes from TimeStamp::now(), the one clock of the system: when
// the environment variable TIMESTAMP_NOW is set (Unix seconds, or a text the text
// constructor reads) that instant is "now", so tests can place the clock anywhere.
#pragma once

#include <cstddef>
#include <ctime>
#include <iosfwd>

class TimeStamp {
 public:
  // MJD of the Unix epoch 1970-01-01T00:00:00.
  static constexpr double MJD_UNIX_EPOCH = 40587.0;
  static constexpr double SECONDS_PER_DAY = 86400.0;

  // The present moment.
  TimeStamp();
  // "YYYY-MM-DD", "YYYY-MM-DDThh:mm:ss[.f...]" or an archive file name
  // "<id>.YYYY-MM-DDThh:mm:ss[.f...].fits" (a leading directory is ignored);
  // status() is non-zero when the text does not parse.
  explicit TimeStamp(const char* text);
  // From a Modified Julian Date; always valid.
  TimeStamp(double mjd);  // NOLINT: callers convert MJDs implicitly

  // The clock: Unix seconds of the present moment (TIMESTAMP_NOW when set).
  static double now();
  static double unixToMjd(double unixSeconds) {
    return unixSeconds / SECONDS_PER_DAY + MJD_UNIX_EPOCH;
  }
  static TimeStamp fromUnix(double unixSeconds) { return TimeStamp(unixToMjd(unixSeconds)); }

  int status() const { return status_; }
  double mjd() const { return mjd_; }
  operator double() const { return mjd_; }
  double unixTime() const { return (mjd_ - MJD_UNIX_EPOCH) * SECONDS_PER_DAY; }

  const char* getNight() const;
  const char* getTimeStamp() const;
  const char* getDate() const;
  const char* getTime() const;
  const char* asString(const char* format) const;
  // Calendar fields (tm_isdst 0) and the seconds of the minute with their fraction
  // (microseconds). Returns 0, or 1 for an invalid stamp.
  int getTmTime(struct tm& fields, double& secs) const;

  // Public as the callers set them directly: a stamp from an MJD is mjd_ with a zero
  // status_.
  double mjd_;
  mutable char buf_[80];
  int status_;

 private:
  // Milliseconds since the epoch, rounded; the base of every text form.
  long long epochMillis() const;
  const char* formatMillis(char* out, size_t size, long long millis, const char* format,
                           bool withMillis) const;

  mutable char night_[16];
  mutable char stamp_[32];
  mutable char date_[16];
  mutable char time_[16];
};

std::ostream& operator<<(std::ostream& out, const TimeStamp& stamp);
