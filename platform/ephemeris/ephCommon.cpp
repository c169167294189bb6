/*
 * Supplies the time scales, angles and coordinate steps on which the ephemeris routines rest. A UT
 * date goes through toTT first; the TT date then feeds the nutation, obliquity and sun series,
 * which count time in Julian centuries from J2000. Angles enter and leave in degrees and are
 * turned into radians only for the trigonometric calls.
 */
#include "ephCommon.h"

#include <cmath>

namespace eph {

// fmod keeps the sign of its argument, so -30 stays -30 and is lifted to 330, while 725 gives 5.
double normDeg(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d;  // a tiny negative angle rounds up to 360 above
}

double centuries(double jd) { return (jd - J2000) / DAYS_PER_CENTURY; }

// Espenak and Meeus (2006), "Five Millennium Canon of Solar Eclipses", polynomial
// expressions for ΔT; outside 1941-2150 their long-term parabola.
double deltaT(double jd) {
  // Decimal year: J2000 gives exactly 2000, hence t = 0 and 63.86 s. The ranges below are half
  // open, so a boundary year belongs to the later one.
  const double y = 2000.0 + (jd - J2000) / 365.25;
  if (y >= 1941 && y < 1961) {
    const double t = y - 1950;
    return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
  }
  if (y >= 1961 && y < 1986) {
    const double t = y - 1975;
    return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
  }
  if (y >= 1986 && y < 2005) {
    const double t = y - 2000;
    return 63.86 +
           t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
  }
  if (y >= 2005 && y < 2050) {
    const double t = y - 2000;
    return 62.92 + 0.32217 * t + 0.005589 * t * t;
  }
  const double u = (y - 1820) / 100;
  // For 2100, u is 2.8 and the result 230.88 - 28.14 = 202.74 s. The last term shrinks to 0 at
  // 2150, where the plain parabola takes over without a jump.
  if (y >= 2050 && y < 2150) return -20 + 32 * u * u - 0.5628 * (2150 - y);
  return -20 + 32 * u * u;
}

// deltaT is in seconds and Julian dates are in days, hence the division.
double toTT(double jd) { return jd + deltaT(jd) / 86400.0; }

void nutation(double jdTT, double* dpsi, double* deps) {
  const double t = centuries(jdTT);
  // The angles are not reduced to one turn, since sine and cosine repeat. The amplitudes below are
  // in arcseconds, so the sums are divided by 3600.
  const double omega = (125.04452 - 1934.136261 * t + 0.0020708 * t * t + t * t * t / 450000) * DEG;
  const double sunL = (280.4665 + 36000.7698 * t) * DEG;
  const double moonL = (218.3165 + 481267.8813 * t) * DEG;
  *dpsi = (-17.20 * std::sin(omega) - 1.32 * std::sin(2 * sunL) - 0.23 * std::sin(2 * moonL) +
           0.21 * std::sin(2 * omega)) /
          3600.0;
  *deps = (9.20 * std::cos(omega) + 0.57 * std::cos(2 * sunL) + 0.10 * std::cos(2 * moonL) -
           0.09 * std::cos(2 * omega)) /
          3600.0;
}

double meanObliquity(double jdTT) {
  const double t = centuries(jdTT);
  // Nested form of a cubic in t: 23.4392911 at J2000, about 23.4262872 a century later.
  return 23.4392911 + t * (-0.0130042 + t * (-1.64e-7 + t * 5.036e-7));
}

// Adds the equation of centre c to the mean longitude, then corrects for aberration and nutation.
// Both outputs already contain their main nutation term, so adding nutation() to them would count
// it twice.
void sunApparent(double jdTT, double* longitude, double* obliquity) {
  const double t = centuries(jdTT);
  const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
  const double m = (357.52911 + 35999.05029 * t - 0.0001537 * t * t) * DEG;
  const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(m) +
                   (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
  const double omega = (125.04 - 1934.136 * t) * DEG;
  *longitude = normDeg(l0 + c - 0.00569 - 0.00478 * std::sin(omega));
  *obliquity = meanObliquity(jdTT) + 0.00256 * std::cos(omega);
}

// atan2 picks the right quadrant for ra, which is in degrees here; divide by 15 for hours.
// Longitude 90, latitude 0 and obliquity 23.44 give ra 90 and dec 23.44.
void eclipticToEquatorial(double longitude, double latitude, double obliquity, double* ra,
                          double* dec) {
  const double l = longitude * DEG, b = latitude * DEG, e = obliquity * DEG;
  *ra =
      normDeg(std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l)) / DEG);
  *dec = std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l)) / DEG;
}

}  // namespace eph
