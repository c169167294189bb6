// Pieces shared by the ephemeris routines; not part of their interface.
#pragma once

namespace eph {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double J2000 = 2451545.0;
constexpr double DAYS_PER_CENTURY = 36525.0;
// Mean synodic month, days (Meeus ch. 49).
constexpr double SYNODIC_MONTH = 29.530588861;

// Angle in degrees brought into [0, 360).
double normDeg(double degrees);
// Julian centuries since J2000.0.
double centuries(double jd);
// TT - UT in seconds for the Julian date jd (Espenak and Meeus polynomials).
double deltaT(double jd);
// The Julian date jd (UT) in TT.
double toTT(double jd);
// Nutation in longitude and in obliquity, degrees (Meeus ch. 22, accuracy 0.5" and
// 0.1").
void nutation(double jdTT, double* dpsi, double* deps);
// Mean obliquity of the ecliptic, degrees (Meeus 22.2).
double meanObliquity(double jdTT);
// The sun's apparent ecliptic longitude and the apparent obliquity, degrees (Meeus
// ch. 25, low accuracy).
void sunApparent(double jdTT, double* longitude, double* obliquity);
// Equatorial from ecliptic coordinates, degrees.
void eclipticToEquatorial(double longitude, double latitude, double obliquity, double* ra,
                          double* dec);

}  // namespace eph
