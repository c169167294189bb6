// lun_age: age of the moon.
//
// Given:  jd        Julian date, UT
// Return: days since the last new moon; lunation (when not null) the number of that
//         new moon, 0 for the one of 2000 January 6 (Meeus' k)
// Accuracy: about 2 minutes (the new moon is found from the positions of
//         moon_ecliptic and of the low-accuracy sun, 0.01 degree in elongation).
// Source: new moon as the moment of equal apparent geocentric longitudes (Meeus,
// Astronomical Algorithms, 2nd ed., ch. 49), found by Newton steps on the elongation
// from the mean synodic month; longitudes from ch. 47 and 25.
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

namespace {

// Apparent geocentric elongation of the moon in longitude, degrees [0, 360).
double elongation(double jdTT) {
  double moonL, moonB, km, dpsi, deps, sunL, obliquity;
  moon_ecliptic(jdTT, &moonL, &moonB, &km);
  eph::nutation(jdTT, &dpsi, &deps);
  eph::sunApparent(jdTT, &sunL, &obliquity);
  return eph::normDeg(moonL + dpsi - sunL);
}

// Mean new moon of 2000 January 6, JDE (Meeus 49.1 with k = 0).
constexpr double NEW_MOON_2000 = 2451550.09766;

}  // namespace

double lun_age(double jd, int* lunation) {
  const double jdTT = eph::toTT(jd);
  const double degreesPerDay = 360.0 / eph::SYNODIC_MONTH;
  // The elongation grows by about 12.2 degrees a day; starting from the mean rate a
  // few steps settle on the new moon to well under a second.
  double newMoon = jdTT - elongation(jdTT) / degreesPerDay;
  for (int i = 0; i < 6; ++i) {
    double e = elongation(newMoon);
    if (e > 180.0) e -= 360.0;
    newMoon -= e / degreesPerDay;
  }
  if (lunation != nullptr)
    *lunation = static_cast<int>(std::lround((newMoon - NEW_MOON_2000) / eph::SYNODIC_MONTH));
  return jdTT - newMoon;
}
