// Julian Date and sidereal time, against ERFA (eraCal2jd, eraGmst82) and the
// published values JD 2451545.0 = 2000-01-01 12:00, JD 0 = -4713-11-24 12:00.
// Agreement: calendar exact; GMST to the truncated second.
#include "julianDate.h"
#include "siderealTime.h"

#include <erfa.h>
#include <gtest/gtest.h>
#include <cmath>

#include "CivilFields.h"

namespace {

using cvdatetest::civilFields;

// Builds a record in the convention of these units: full year and month from 0, so January 2000 is
// (2000, 0, 1). Fields not set here stay zero.
struct tm record(int y, int mon, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm T {};
  T.tm_year = y;
  T.tm_mon = mon;
  T.tm_mday = d;
  T.tm_hour = h;
  T.tm_min = mi;
  T.tm_sec = s;
  return T;
}

TEST(JulianDate, UnixTimeConversions) {
  // Julian days begin at noon, so midnight at the start of 1970 falls on a half day.
  EXPECT_EQ(itojd(0), 2440587.5);
  EXPECT_EQ(itojd(86400), 2440588.5);
  // Starts nonzero so that the 0 expected below proves that the call wrote it.
  long t = 123;
  EXPECT_EQ(tr_jdi(2440587.5, &t), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(tr_jdi(2440587.5 + 0.9 / 86400, &t), 0);
  EXPECT_EQ(t, 0);  // truncated toward zero
  // 0.9 s before 1970 must also give 0; rounding down would give -1.
  EXPECT_EQ(tr_jdi(2440587.5 - 0.9 / 86400, &t), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(tr_jdi(itojd(946728000), &t), 0);
  EXPECT_EQ(t, 946728000);
  // A marker value: a failed conversion must leave the output alone.
  t = 77;
  // 2147483648 is one more than the largest signed 32-bit count, and the later case lies two below
  // the smallest.
  EXPECT_EQ(tr_jdi(2440587.5 + 2147483648.0 / 86400, &t), -1);  // after 2038-01-19 03:14:07
  EXPECT_EQ(t, 77);
  EXPECT_EQ(tr_jdi(2440587.5 - 2147483650.0 / 86400, &t), -1);
  EXPECT_EQ(t, 77);
}

TEST(JulianDate, RecordToJdTable) {
  // Years are astronomical, with a year 0, and months count from 0. Each expected value is a
  // multiple of a quarter day, which a double holds exactly, so the comparison needs no tolerance.
  struct Case {
    int y, mon, d, h;
    double jd;
  } cases[] = {
      {2000, 0, 1, 12, 2451545.0}, {1970, 0, 1, 0, 2440587.5},    {1582, 9, 15, 0, 2299160.5},
      {-4713, 10, 24, 12, 0.0},    {-12000, 2, 1, 0, -2661790.5}, {2024, 1, 29, 6, 2460369.75},
  };
  for (const Case &c : cases) {
    struct tm T = record(c.y, c.mon, c.d, c.h);
    EXPECT_EQ(tmtojd(&T), c.jd) << c.y << "-" << c.mon + 1 << "-" << c.d;
  }
}

TEST(JulianDate, JdToRecordTable) {
  // Unlike tr_jdi, this direction rounds to the nearest second, and the carry may run through to
  // the day. In the last row 3723 s is 1 h 2 min 3 s after noon.
  struct Case {
    double jd;
    int y, mon, d, h, mi, s;
  } cases[] = {
      {2451545.0, 2000, 0, 1, 12, 0, 0},
      {0.0, -4713, 10, 24, 12, 0, 0},
      {-1.0, -4713, 10, 23, 12, 0, 0},
      {-2661790.5, -12000, 2, 1, 0, 0, 0},
      {2451544.5 + 86399.6 / 86400, 2000, 0, 2, 0, 0, 0},  // 23:59:59.6 rounds up
      {2451545.0 + 3723.0 / 86400, 2000, 0, 1, 13, 2, 3},
  };
  for (const Case &c : cases) {
    struct tm T {};
    EXPECT_EQ(tr_jdtm(c.jd, &T), 0);
    EXPECT_EQ(civilFields(T), civilFields(c.y, c.mon, c.d, c.h, c.mi, c.s)) << c.jd;
  }
}

// Every day of sampled years, far back included, against ERFA and round trip.
TEST(JulianDate, AgreesWithErfaAndRoundTrips) {
  for (int y : {-20000, -4800, -4713, -4712, -1, 0, 1, 1582, 1900, 2000, 2100, 4000}) {
    for (int mon = 0; mon < 12; mon++) {
      // Days 1, 10, 19 and 28 exist in every month, February included.
      for (int d = 1; d <= 28; d += 9) {
        struct tm T = record(y, mon, d);
        double jd = tmtojd(&T);
        double djm0, djm;
        // ERFA returns a nonzero status for years before its supported range; for those only the
        // round trip below is checked.
        if (eraCal2jd(y, mon + 1, d, &djm0, &djm) == 0) {
          EXPECT_EQ(jd, djm0 + djm) << y;
        }
        struct tm back {};
        tr_jdtm(jd, &back);
        EXPECT_EQ(back.tm_year, y);
        EXPECT_EQ(back.tm_mon, mon);
        EXPECT_EQ(back.tm_mday, d);
        EXPECT_EQ(back.tm_hour, 0);
      }
    }
  }
}

TEST(SiderealTime, PublishedValues) {
  EXPECT_EQ(uttogmst(946728000), 67310);  // 2000-01-01 12:00 UT: 18h41m50s
  EXPECT_EQ(uttogmst(0), 24055);          // 1970-01-01 00:00 UT: 6h40m55s
}

TEST(SiderealTime, AgreesWithErfaGmst82) {
  // The step is not a whole number of days, so the samples fall at varying times of day on both
  // sides of 1970.
  for (long t = -2000000000L; t < 2000000000L; t += 123456789L) {
    // ERFA returns radians; one turn of 2 pi is 86400 s of sidereal time.
    double gmst = eraGmst82(itojd(t), 0.0) * 86400 / (2 * M_PI);
    long ours = uttogmst(t);
    EXPECT_GE(ours, 0);
    EXPECT_LT(ours, 86400);
    double diff = std::fabs(ours - gmst);
    // Truncation allows a difference just under one second. Near the wrap, 0 against 86399.9995
    // differs by almost a whole day and is still agreement.
    EXPECT_TRUE(diff < 1.001 || diff > 86398.999) << t << " " << ours << " " << gmst;
  }
}

TEST(SiderealTime, LocalIsShiftedAndNotWrapped) {
  // Longitude is in degrees, positive to the west, at 240 s per degree: 90 degrees subtracts 21600
  // s.
  EXPECT_EQ(uttolst(946728000, 90.0), 67310 - 21600);
  EXPECT_EQ(uttolst(0, 90.0), 24055 - 21600);
  EXPECT_LT(uttolst(0, 180.0), 0);                      // west, not wrapped
  EXPECT_EQ(uttolst(946728000, -90.0), 67310 + 21600);  // east, beyond one day
  EXPECT_EQ(uttolst(0, 0.01), 24055 - 2);               // 2.4 s truncated
}

}  // namespace
