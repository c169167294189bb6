// lpmoon: topocentric apparent place of the moon.
//
// Given:  jd        Julian date, UT
//         latitude  geodetic latitude of the site, degrees (the site at sea level)
//         sidereal  local apparent sidereal time, hours
// Return: ra        right ascension, hours [0, 24), true equator and equinox of date
//         dec       declination, degrees
//         dist      topocentric distance, Earth equatorial radii
// Accuracy: about 15" (the geocentric series, nutation to 0.5", ΔT to a few seconds
// of time); the parallax of up to a degree is applied exactly for a site at sea level.
// Source: Meeus, Astronomical Algorithms, 2nd ed.: ch. 47 (moon_ecliptic), 22
// (nutation and obliquity), 13 (ecliptic to equatorial), 11 (the site's geocentric
// position on the IAU 1976 ellipsoid); the parallax as the difference of the moon's
// and the site's geocentric vectors.
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

namespace {

// Equatorial radius of the Earth, km, and its axis ratio b/a (IAU 1976, Meeus ch. 11).
constexpr double EARTH_RADIUS_KM = 6378.14;
constexpr double AXIS_RATIO = 0.99664719;

}  // namespace

void lpmoon(double jd, double latitude, double sidereal, double* ra, double* dec, double* dist) {
  using eph::DEG;
  const double jdTT = eph::toTT(jd);
  double lambda, beta, km, dpsi, deps;
  moon_ecliptic(jdTT, &lambda, &beta, &km);
  eph::nutation(jdTT, &dpsi, &deps);
  double raDeg, decDeg;
  eph::eclipticToEquatorial(lambda + dpsi, beta, eph::meanObliquity(jdTT) + deps, &raDeg, &decDeg);

  const double r = km / EARTH_RADIUS_KM;
  const double a = raDeg * DEG, d = decDeg * DEG;
  const double u = std::atan(AXIS_RATIO * std::tan(latitude * DEG));
  const double rhoSin = AXIS_RATIO * std::sin(u);
  const double rhoCos = std::cos(u);
  const double theta = sidereal * 15.0 * DEG;

  const double x = r * std::cos(d) * std::cos(a) - rhoCos * std::cos(theta);
  const double y = r * std::cos(d) * std::sin(a) - rhoCos * std::sin(theta);
  const double z = r * std::sin(d) - rhoSin;
  const double topo = std::sqrt(x * x + y * y + z * z);

  *ra = eph::normDeg(std::atan2(y, x) / DEG) / 15.0;
  *dec = std::asin(z / topo) / DEG;
  if (dist != nullptr) *dist = topo;
}
