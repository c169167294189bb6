// lpsun: apparent geocentric place of the sun.
//
// Given:  jd   Julian date, UT
// Return: ra   right ascension, hours [0, 24), true equator and equinox of date
//         dec  declination, degrees
// Accuracy: 0.01 degree.
// Source: Meeus, Astronomical Algorithms, 2nd ed., ch. 25, the low-accuracy method
// (geometric mean longitude, equation of centre, aberration and nutation in
// longitude, apparent obliquity).
#include "ephCommon.h"
#include "ephemeris.h"

void lpsun(double jd, double* ra, double* dec) {
  const double jdTT = eph::toTT(jd);
  double longitude, obliquity, raDeg;
  eph::sunApparent(jdTT, &longitude, &obliquity);
  eph::eclipticToEquatorial(longitude, 0.0, obliquity, &raDeg, dec);
  *ra = raDeg / 15.0;
}
