// astronomyExample against ERFA (IAU SOFA-derived) as the independent oracle: the
// Julian Date of the date, and the IAU 1976 precession from J2000.0 to it.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "ExampleRun.h"
#include "TempDir.h"

namespace {

// Angles are in degrees; ra0 and dec0 are the J2000.0 position. Output of the wrong shape leaves
// the zeros, which then fail the Julian Date comparison.
struct Printed {
  double jd = 0, equinox = 0, ra = 0, dec = 0, ra0 = 0, dec0 = 0;
};

// The last three lines: "JD x", "J2000.0 ra dec", "Jyyyy.yyy ra dec".
Printed parse(const std::string& out) {
  const std::vector<std::string> lines = splitLines(out);
  Printed p;
  if (lines.size() != 4) return p;
  // Each substr drops the line's label: "JD", then "J2000.0", then only the "J", so that
  // "J2024.203" reads as the equinox 2024.203.
  std::istringstream(lines[1].substr(2)) >> p.jd;
  std::istringstream(lines[2].substr(7)) >> p.ra0 >> p.dec0;
  std::istringstream in(lines[3].substr(1));
  in >> p.equinox >> p.ra >> p.dec;
  return p;
}

TEST(AstronomyExample, PrintsTheJulianDateAndThePrecessedPosition) {
  // Right ascension goes in as hours and comes out as degrees: 12 30 45.5 is 12.5126389 h, times
  // 15 is 187.6895833. The sign of a declination covers all its fields: -10 20 30 is -10.3416667.
  // The dates lie on both sides of J2000.0, and the third is that epoch itself, where precession
  // changes nothing.
  struct Case {
    const char* date;
    int y, m, d;
    double dayFraction;
    const char* position;
    double ra0, dec0;  // degrees
  } cases[] = {
      {"2024-03-15 12:30:45", 2024, 3, 15, (12 * 3600 + 30 * 60 + 45) / 86400.0,
       "12 30 45.5 -10 20 30", 187.6895833, -10.3416667},
      {"1 Jan 1900", 1900, 1, 1, 0.0, "0 0 0 +89 0 0", 0.0, 89.0},
      {"2000-01-01 12:00", 2000, 1, 1, 0.5, "6 45 8.9 -16 42 58", 101.2870833, -16.7161111},
      {"2150-07-04", 2150, 7, 4, 0.0, "23 59 59 +0 0 1", 359.9958333, 0.0002778},
  };
  testsupport::TempDir work;
  for (const Case& c : cases) {
    const ExampleResult r = runExample(ASTRONOMY_EXAMPLE, {c.date, c.position}, work.path());
    ASSERT_EQ(0, r.exitStatus) << c.date << "\n" << r.err;
    EXPECT_EQ("", r.err);
    const Printed p = parse(r.out);

    double d1, d2;
    // Gives the Julian Date of midnight in two parts; the time of day is added as a fraction.
    ASSERT_EQ(0, eraCal2jd(c.y, c.m, c.d, &d1, &d2));
    const double jd = d1 + d2 + c.dayFraction;
    EXPECT_NEAR(jd, p.jd, 1e-6) << c.date;
    // The equinox is printed with three decimals, hence the wide tolerance.
    EXPECT_NEAR(2000.0 + (jd - ERFA_DJ00) / ERFA_DJY, p.equinox, 1e-3) << c.date;
    EXPECT_NEAR(c.ra0, p.ra0, 1e-6) << c.position;
    EXPECT_NEAR(c.dec0, p.dec0, 1e-6) << c.position;

    double rp[3][3], u0[3], u1[3], ra, dec;
    // The matrix turns a J2000.0 direction into one of date, so the position becomes a unit
    // vector, is rotated and is turned back into angles.
    eraPmat76(d1 + d2, c.dayFraction, rp);
    eraS2c(c.ra0 * ERFA_DD2R, c.dec0 * ERFA_DD2R, u0);
    eraRxp(rp, u0, u1);
    // The right ascension returned here can be negative; eraAnp brings it into 0 to 2 pi before
    // the comparison.
    eraC2s(u1, &ra, &dec);
    // Printed to 1e-7 degrees; the oracle's angles agree to well within 1e-6.
    EXPECT_NEAR(eraAnp(ra) * ERFA_DR2D, p.ra, 2e-6) << c.date;
    EXPECT_NEAR(dec * ERFA_DR2D, p.dec, 2e-6) << c.date;
  }
}

// A wrong argument count ends with status 2, a text that cannot be read with 1. The declination
// +95 is refused as beyond the pole.
TEST(AstronomyExample, RefusesWhatItCannotRead) {
  testsupport::TempDir work;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "usage: astronomyExample <date> <right ascension and declination>\n"},
      {{"2024-03-15"}, 2, "usage: astronomyExample <date> <right ascension and declination>\n"},
      {{"   ", "1 2 3 4 5 6"}, 1, "astronomyExample: not a date:    \n"},
      {{"2024-03-15", "10 +95"}, 1, "astronomyExample: not a position: 10 +95\n"},
  };
  for (const Case& c : cases) {
    const ExampleResult r = runExample(ASTRONOMY_EXAMPLE, c.args, work.path());
    EXPECT_EQ(c.status, r.exitStatus) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    // Both texts are read before the first result is printed, so a refusal leaves standard output
    // empty.
    EXPECT_EQ("", r.out);
  }
}

}  // namespace
