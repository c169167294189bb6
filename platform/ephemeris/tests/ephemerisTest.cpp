// Fixed points from the worked examples of Meeus, Astronomical Algorithms, 2nd ed.
// (12.a, 12.b, 25.a, 47.a) and from observed new moons; the comparison with an
// independent ephemeris over many dates is in the moon values' tests.
#include <gtest/gtest.h>

#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

namespace {

double hms(double h, double m, double s) { return h + m / 60.0 + s / 3600.0; }

TEST(ephemeris, MoonOf1992April12) {
  const double jde = 2448724.5;  // 1992 April 12, 0h TD
  double lambda, beta, distance;
  moon_ecliptic(jde, &lambda, &beta, &distance);
  EXPECT_NEAR(133.162655, lambda, 2e-6);
  EXPECT_NEAR(-3.229126, beta, 2e-6);
  EXPECT_NEAR(368409.7, distance, 0.1);

  double dpsi, deps, ra, dec;
  eph::nutation(jde, &dpsi, &deps);
  EXPECT_NEAR(0.004610, dpsi, 0.0002);  // the low-accuracy series: 0.5"
  EXPECT_NEAR(23.440636, eph::meanObliquity(jde) + deps, 0.00005);
  eph::eclipticToEquatorial(lambda + dpsi, beta, eph::meanObliquity(jde) + deps, &ra, &dec);
  EXPECT_NEAR(134.688470, ra, 0.0002);
  EXPECT_NEAR(13.768368, dec, 0.0001);
}

TEST(ephemeris, SunOf1992October13) {
  const double jde = 2448908.5;  // 1992 October 13, 0h TD
  double lambda, obliquity, ra, dec;
  eph::sunApparent(jde, &lambda, &obliquity);
  EXPECT_NEAR(199.90895, lambda, 1e-5);
  EXPECT_NEAR(23.43999, obliquity, 1e-5);
  // lpsun takes UT: 0h TD is ΔT (about 59 s) earlier.
  lpsun(jde - eph::deltaT(jde) / 86400.0, &ra, &dec);
  EXPECT_NEAR(198.38083, ra * 15.0, 2e-5);
  EXPECT_NEAR(-7.78507, dec, 2e-5);
}

TEST(ephemeris, SiderealTimeOf1987April10) {
  // Apparent sidereal time at Greenwich at 0h UT: 13h10m46.1351s.
  EXPECT_NEAR(hms(13, 10, 46.1351), lst(2446895.5, 0.0), 0.01 / 3600);
  // At 19h21m UT the mean time is 8h34m57.0896s; the apparent is 0.2317 s less.
  const double jd = 2446895.5 + hms(19, 21, 0) / 24.0;
  EXPECT_NEAR(hms(8, 34, 57.0896 - 0.2317), lst(jd, 0.0), 0.01 / 3600);
  // Five hours west: five hours earlier, wrapped into the day.
  EXPECT_NEAR(hms(8, 10, 46.1351), lst(2446895.5, 5.0), 0.01 / 3600);
  EXPECT_NEAR(hms(23, 10, 46.1351), lst(2446895.5, -10.0), 0.01 / 3600);
}

TEST(ephemeris, AgeAfterObservedNewMoons) {
  struct NewMoon {
    double jd;  // UT, to the minute
    int lunation;
  };
  const NewMoon newMoons[] = {
      {2451549.5 + hms(18, 14, 0) / 24, 0},    // 2000-01-06
      {2457986.5 + hms(18, 30, 0) / 24, 218},  // 2017-08-21, total solar eclipse
      {2458666.5 + hms(19, 16, 0) / 24, 241},  // 2019-07-02, total solar eclipse
      {2460408.5 + hms(18, 21, 0) / 24, 300},  // 2024-04-08, total solar eclipse
  };
  for (const NewMoon& n : newMoons) {
    for (double days : {0.01, 7.0, 14.8, 29.0}) {
      int lunation = -1;
      EXPECT_NEAR(days, lun_age(n.jd + days, &lunation), 3.0 / 1440) << n.jd << " + " << days;
      EXPECT_EQ(n.lunation, lunation) << n.jd << " + " << days;
    }
  }
}

TEST(ephemeris, AltitudeAndAzimuth) {
  struct Case {
    double dec, ha, lat, alt, az;
  };
  const Case cases[] = {
      {-30, 0, -30, 90, -1},  // zenith: azimuth undefined
      {0, 6, 0, 0, 270},      // setting due west
      {0, -6, 0, 0, 90},      // rising due east
      {0, 0, -30, 60, 0},     // equator seen from the south culminates to the north
      {-60, 0, -30, 60, 180},
      {-90, 5, -30, 30, 180},  // the south pole is fixed at the latitude's height
      {45, 12, 50, 5, 0},      // lower culmination of a circumpolar star
  };
  for (const Case& c : cases) {
    double az = 0;
    EXPECT_NEAR(c.alt, altit(c.dec, c.ha, c.lat, &az), 1e-9)
        << c.dec << " " << c.ha << " " << c.lat;
    if (c.az >= 0) {
      EXPECT_NEAR(c.az, az, 1e-9) << c.dec << " " << c.ha << " " << c.lat;
    }
  }
  EXPECT_NEAR(90.0, altit(-30, 0, -30, nullptr), 1e-9);
}

TEST(ephemeris, SubtendAndAdjTime) {
  EXPECT_EQ(0.0, subtend(5.5, -20.0, 5.5, -20.0));
  EXPECT_NEAR(eph::PI, subtend(0, 0, 12, 0), 1e-15);
  EXPECT_NEAR(eph::PI, subtend(3, 90, 7, -90), 1e-15);
  EXPECT_NEAR(eph::PI / 2, subtend(0, 0, 6, 0), 1e-15);
  const double arcsecond = eph::PI / 180 / 3600;
  EXPECT_NEAR(arcsecond, subtend(10, 30, 10, 30 + 1.0 / 3600), 1e-15);

  const double cases[][2] = {{0, 0},    {13, -11}, {-13, 11},  {25, 1},
                             {-25, -1}, {12, 12},  {-12, -12}, {36.5, 12.5 - 24}};
  for (const auto& c : cases) EXPECT_NEAR(c[1], adj_time(c[0]), 1e-12) << c[0];
}

}  // namespace
