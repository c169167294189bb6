// lst: local apparent sidereal time.
//
// Given:  jd         Julian date, UT
//         longitude  longitude of the site, hours, west positive
// Return: local apparent sidereal time, hours [0, 24)
// Accuracy: 0.03 s of time, given UT1 (the equation of the equinoxes from the
// low-accuracy nutation, 0.5" in longitude).
// Source: Meeus, Astronomical Algorithms, 2nd ed., ch. 12: mean sidereal time at
// Greenwich (12.4, the IAU 1982 expression), plus the nutation in longitude times
// the cosine of the true obliquity.
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

double lst(double jd, double longitude) {
  const double t = eph::centuries(jd);
  const double gmst = 280.46061837 + 360.98564736629 * (jd - eph::J2000) + 0.000387933 * t * t -
                      t * t * t / 38710000;
  const double jdTT = eph::toTT(jd);
  double dpsi, deps;
  eph::nutation(jdTT, &dpsi, &deps);
  const double equationOfEquinoxes = dpsi * std::cos((eph::meanObliquity(jdTT) + deps) * eph::DEG);
  return eph::normDeg(gmst + equationOfEquinoxes - longitude * 15.0) / 15.0;
}
