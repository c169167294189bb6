// altit: altitude and azimuth.
//
// Given:  dec        declination, degrees
//         hourAngle  hour angle, hours (west positive)
//         latitude   latitude of the site, degrees
// Return: altitude, degrees; azimuth (when not null) degrees [0, 360), measured from
//         north through east
// Accuracy: exact to rounding; no refraction.
// Source: Meeus, Astronomical Algorithms, 2nd ed., ch. 13 (13.5, 13.6), the azimuth
// counted from north instead of south.
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

double altit(double dec, double hourAngle, double latitude, double* azimuth) {
  using eph::DEG;
  const double d = dec * DEG, h = hourAngle * 15.0 * DEG, phi = latitude * DEG;
  const double sinAlt = std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(h);
  const double alt = std::asin(std::fmax(-1.0, std::fmin(1.0, sinAlt)));
  if (azimuth != nullptr) {
    const double y = -std::cos(d) * std::sin(h);
    const double x = std::sin(d) * std::cos(phi) - std::cos(d) * std::cos(h) * std::sin(phi);
    *azimuth = eph::normDeg(std::atan2(y, x) / DEG);
  }
  return alt / DEG;
}
