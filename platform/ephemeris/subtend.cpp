// subtend: angular distance between two positions.
//
// Given:  ra1, dec1  first position: right ascension in hours, declination in degrees
//         ra2, dec2  second position, the same units
// Return: the angle between them, radians [0, pi]
// Accuracy: rounding only, small and large angles alike.
// Source: the angle of the two unit vectors as atan2 of the norms of their cross and
// dot products (instead of the arc cosine of the dot product, which loses precision
// near 0 and pi).
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

double subtend(double ra1, double dec1, double ra2, double dec2) {
  using eph::DEG;
  const double a1 = ra1 * 15.0 * DEG, d1 = dec1 * DEG, a2 = ra2 * 15.0 * DEG, d2 = dec2 * DEG;
  const double x1 = std::cos(d1) * std::cos(a1), y1 = std::cos(d1) * std::sin(a1),
               z1 = std::sin(d1);
  const double x2 = std::cos(d2) * std::cos(a2), y2 = std::cos(d2) * std::sin(a2),
               z2 = std::sin(d2);
  const double cx = y1 * z2 - z1 * y2, cy = z1 * x2 - x1 * z2, cz = x1 * y2 - y1 * x2;
  const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
  const double dot = x1 * x2 + y1 * y2 + z1 * z2;
  return std::atan2(cross, dot);
}
