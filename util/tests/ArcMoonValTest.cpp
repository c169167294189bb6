// Moon values against an independent ephemeris: ERFA (the IAU SOFA routines) with
// eraMoon98 for the moon, eraEpv00 for the sun, the IAU 2006/2000A precession-
// nutation and sidereal time, and the WGS84 site position; UT1 taken as UTC.
//
// Agreement reached over 200 times from 1990 to 2040 and targets all over the sky
// (largest differences seen; the limits in the test leave about a factor of two):
//   moon altitude 0.0022 deg, azimuth 0.0020 deg on the sky, distance to the target
//   0.0018 deg, sun-moon angle 0.0086 deg (the low-accuracy sun), FLI 7e-5, local
//   sidereal time 0.022 s (the low-accuracy nutation), phase 3e-5 (1.3 minutes of
//   lunar age). The target is taken, as the routine takes it, in the frame of the
//   moon's coordinates (true equator and equinox of date).
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ArcMoonVal.h"
#include "ephemeris.h"

namespace {

constexpr double MJD0 = 2400000.5;
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

struct Oracle {
  double lstHours;
  double alt, az;          // degrees
  double moonRa, moonDec;  // radians, topocentric, true of date
  double sunMoonAngle;     // radians
  double fli;
  double age;  // days since new moon
};

void terrestrialTime(double mjdUtc, double& tt1, double& tt2) {
  double tai1, tai2;
  eraUtctai(MJD0, mjdUtc, &tai1, &tai2);
  eraTaitt(tai1, tai2, &tt1, &tt2);
}

// Geocentric moon and sun, true equator and equinox of date, au.
void bodies(double tt1, double tt2, double moon[3], double sun[3]) {
  double pv[2][3], pvh[2][3], pvb[2][3], rnpb[3][3], geometric[3], direction[3], velocity[3],
      gcrsSun[3];
  eraMoon98(tt1, tt2, pv);
  eraEpv00(tt1, tt2, pvh, pvb);
  // The sun as seen: its geometric direction displaced by the annual aberration.
  for (int i = 0; i < 3; ++i) geometric[i] = -pvh[0][i];
  double distance;
  eraPn(geometric, &distance, direction);
  eraSxp(ERFA_AULT / ERFA_DAYSEC, pvb[1], velocity);
  eraAb(direction, velocity, distance, std::sqrt(1 - eraPm(velocity) * eraPm(velocity)), gcrsSun);
  eraPnm06a(tt1, tt2, rnpb);
  eraRxp(rnpb, pv[0], moon);
  eraRxp(rnpb, gcrsSun, sun);
}

// Elongation in ecliptic longitude, degrees [0, 360), from GCRS vectors.
double elongation(double tt1, double tt2) {
  double pv[2][3], pvh[2][3], pvb[2][3], rm[3][3], m[3], s[3], sun[3];
  eraMoon98(tt1, tt2, pv);
  eraEpv00(tt1, tt2, pvh, pvb);
  for (int i = 0; i < 3; ++i) sun[i] = -pvh[0][i];
  eraEcm06(tt1, tt2, rm);
  eraRxp(rm, pv[0], m);
  eraRxp(rm, sun, s);
  double lm, bm, ls, bs;
  eraC2s(m, &lm, &bm);
  eraC2s(s, &ls, &bs);
  double e = std::fmod((lm - ls) / DEG, 360.0);
  return e < 0 ? e + 360.0 : e;
}

double oracleAge(double tt1, double tt2) {
  const double rate = 360.0 / 29.530588861;
  double t = tt2 - elongation(tt1, tt2) / rate;
  for (int i = 0; i < 6; ++i) {
    double e = elongation(tt1, t);
    if (e > 180) e -= 360;
    t -= e / rate;
  }
  return tt2 - t;
}

Oracle oracle(double mjdUtc, double latitudeDeg, double longitudeWestDeg) {
  Oracle o;
  double tt1, tt2;
  terrestrialTime(mjdUtc, tt1, tt2);
  const double gast = eraGst06a(MJD0, mjdUtc, tt1, tt2);
  const double east = -longitudeWestDeg * DEG, phi = latitudeDeg * DEG;
  const double last = eraAnp(gast + east);
  o.lstHours = last / DEG / 15.0;

  double moon[3], sun[3], itrs[3];
  bodies(tt1, tt2, moon, sun);
  eraGd2gc(ERFA_WGS84, east, phi, 0.0, itrs);
  double site[3];
  site[0] = (itrs[0] * std::cos(gast) - itrs[1] * std::sin(gast)) / ERFA_DAU;
  site[1] = (itrs[0] * std::sin(gast) + itrs[1] * std::cos(gast)) / ERFA_DAU;
  site[2] = itrs[2] / ERFA_DAU;
  double topo[3];
  eraPmp(moon, site, topo);
  eraC2s(topo, &o.moonRa, &o.moonDec);
  o.moonRa = eraAnp(o.moonRa);
  double az, el;
  eraHd2ae(last - o.moonRa, o.moonDec, phi, &az, &el);
  o.alt = el / DEG;
  o.az = az / DEG;
  o.sunMoonAngle = eraSepp(topo, sun);
  o.fli = (1 - std::cos(o.sunMoonAngle)) / 2;
  o.age = oracleAge(tt1, tt2);
  return o;
}

double mjdOf(int y, int m, int d, double hours) {
  double djm0, djm;
  eraCal2jd(y, m, d, &djm0, &djm);
  return djm + hours / 24.0;
}

TEST(ArcMoonVal, AgreesWithAnIndependentEphemeris) {
  double worst[7] = {0};
  const char* names[7] = {"alt deg", "az-on-sky deg", "target deg", "sun-moon deg",
                          "fli",     "lst s",         "phase"};
  const double limits[7] = {0.01, 0.01, 0.01, 0.015, 2e-4, 0.04, 2e-4};
  const double mjd1990 = 47892.0;
  for (int i = 0; i < 200; ++i) {
    const double mjd = mjd1990 + i * 91.31271 + std::fmod(i * 0.3137, 1.0);
    const double ra = std::fmod(i * 47.3, 360.0);
    const double dec = -80.0 + std::fmod(i * 37.1, 160.0);
    double lat, lon;
    ASSERT_EQ(0, ArcMoonVal::getTelescopeCoord(lat, lon, XT1));
    double lstVal, fli, dist, alt, az, phase, alphaSun, objDist;
    ArcMoonVal::computeMoonParam(ra, dec, mjd, lon, lat, &lstVal, &fli, &dist, &alt, &az, &phase,
                                 &alphaSun, &objDist);
    const ArcMoonVal values(ra, dec, mjd, XT1);
    EXPECT_EQ(alt, values.getMoonAlt());
    EXPECT_EQ(fli, values.getFLI());

    const Oracle o = oracle(mjd, lat, lon);
    const double targetDistance = eraSeps(ra * DEG, dec * DEG, o.moonRa, o.moonDec) / DEG;
    double dAz = std::fabs(az - o.az);
    dAz = std::min(dAz, 360.0 - dAz) * std::cos(o.alt * DEG);
    double dLst = std::fabs(lstVal - o.lstHours);
    dLst = std::min(dLst, 24.0 - dLst) * 3600.0;
    const double diffs[7] = {std::fabs(alt - o.alt),
                             dAz,
                             std::fabs(dist - targetDistance),
                             std::fabs(alphaSun - o.sunMoonAngle) / DEG,
                             std::fabs(fli - o.fli),
                             dLst,
                             std::fabs(phase - o.age / 29.5305888531)};
    for (int k = 0; k < 7; ++k) {
      EXPECT_LE(diffs[k], limits[k]) << names[k] << " at MJD " << mjd;
      worst[k] = std::max(worst[k], diffs[k]);
    }
    EXPECT_GT(objDist, 50.0);
    EXPECT_LT(objDist, 70.0);
  }
  for (int k = 0; k < 7; ++k) std::printf("largest difference in %s: %.3g\n", names[k], worst[k]);
}

TEST(ArcMoonVal, DefaultIsAllZero) {
  const ArcMoonVal values;
  EXPECT_EQ(0.0, values.getMoonPhase());
  EXPECT_EQ(0.0, values.getMoonAlt());
  EXPECT_EQ(0.0, values.getMoonAz());
  EXPECT_EQ(0.0, values.getMoonDistance());
  EXPECT_EQ(0.0, values.getFLI());
}

TEST(ArcMoonVal, TelescopeSites) {
  struct Site {
    Telescope telescope;
    double lat, lon;
  };
  const Site sites[] = {{KVT, LAT_KVT, LON_KVT},
                        {XT1, LAT_XT1, LON_XT1},
                        {XT2, LAT_XT2, LON_XT2},
                        {XT3, LAT_XT3, LON_XT3},
                        {XT4, LAT_XT4, LON_XT4}};
  for (const Site& s : sites) {
    double lat = 99, lon = 99;
    EXPECT_EQ(0, ArcMoonVal::getTelescopeCoord(lat, lon, s.telescope));
    EXPECT_EQ(s.lat, lat);
    EXPECT_EQ(s.lon, lon);
  }
  double lat = 99, lon = 99;
  EXPECT_EQ(-1, ArcMoonVal::getTelescopeCoord(lat, lon, static_cast<Telescope>(7)));
  EXPECT_EQ(0.0, lat);
  EXPECT_EQ(0.0, lon);
}

TEST(ArcMoonVal, UnknownTelescopeComputesForLatitudeAndLongitudeZero) {
  const double mjd = mjdOf(2021, 3, 14, 3.5);
  const ArcMoonVal unknown(120.0, -30.0, mjd, static_cast<Telescope>(9));
  double lstVal, fli, dist, alt, az, phase, alphaSun, objDist;
  ArcMoonVal::computeMoonParam(120.0, -30.0, mjd, 0.0, 0.0, &lstVal, &fli, &dist, &alt, &az, &phase,
                               &alphaSun, &objDist);
  EXPECT_EQ(alt, unknown.getMoonAlt());
  EXPECT_EQ(az, unknown.getMoonAz());
  EXPECT_EQ(dist, unknown.getMoonDistance());
  EXPECT_EQ(fli, unknown.getFLI());
  EXPECT_EQ(phase, unknown.getMoonPhase());
}

TEST(ArcMoonVal, TargetAtTheMoonIsAtDistanceZero) {
  const double mjd = mjdOf(2023, 10, 5, 6.0);
  const double jd = mjd + MJD0;
  const double sidereal = lst(jd, LON_XT1 / 15.0);
  double moonRa, moonDec, dist;
  lpmoon(jd, LAT_XT1, sidereal, &moonRa, &moonDec, &dist);
  const ArcMoonVal values(moonRa * 15.0, moonDec, mjd, XT1);
  EXPECT_NEAR(0.0, values.getMoonDistance(), 1e-9);
}

TEST(ArcMoonVal, EclipsesBoundTheLitFraction) {
  // Total solar eclipse of 2019 July 2, seen partially from the site at 20:38 UT:
  // moon and sun nearly coincide and nothing of the moon is lit.
  const ArcMoonVal solar(0.0, 0.0, mjdOf(2019, 7, 2, 20 + 38 / 60.0), XT1);
  EXPECT_LT(solar.getFLI(), 1e-4);
  EXPECT_LT(solar.getMoonPhase(), 0.003);  // 1.4 hours after new moon
  // Total lunar eclipses of 2019 January 21 (05:12 UT) and 2022 November 8 (10:59 UT):
  // moon and sun opposite.
  const ArcMoonVal lunar1(0.0, 0.0, mjdOf(2019, 1, 21, 5.2), XT1);
  const ArcMoonVal lunar2(0.0, 0.0, mjdOf(2022, 11, 8, 10 + 59 / 60.0), XT1);
  EXPECT_GT(lunar1.getFLI(), 0.9998);
  EXPECT_GT(lunar2.getFLI(), 0.9998);
  EXPECT_NEAR(0.5, lunar1.getMoonPhase(), 0.03);
  EXPECT_NEAR(0.5, lunar2.getMoonPhase(), 0.03);
}

}  // namespace
