// Low-precision ephemeris routines.
//
// Conventions: Julian dates are UT (UT1, for which UTC serves at this precision)
// unless named TT; right ascensions and hour angles are in hours, declinations,
// latitudes, altitudes and azimuths in degrees; longitudes of sites in hours, west
// positive. Positions are apparent coordinates of date (true equator and equinox).
//
// Sources: J. Meeus, Astronomical Algorithms, 2nd ed. (1998): ch. 12 (sidereal
// time), 13 (horizontal coordinates), 22 (nutation, low-accuracy series), 25 (sun,
// low accuracy), 40 (topocentric parallax), 47 (moon, ELP-2000/82 main terms);
// ΔT from the polynomial expressions of Espenak and Meeus (2006). Accuracy of each
// routine is stated with it; the moon reaches about 15 arcseconds in position, the
// sun 0.01 degree, the sidereal time 0.01 second.
#pragma once

// Local apparent sidereal time in hours [0, 24) for the Julian date jd (UT) at a
// site of longitude in hours, west positive. Accuracy 0.03 s, given UT1.
double lst(double jd, double longitude);

// The moon's apparent right ascension (hours) and declination (degrees) at the
// Julian date jd (UT), as seen from a site at sea level of geodetic latitude
// latitude (degrees) whose local sidereal time is sidereal (hours); dist is the
// topocentric distance in Earth equatorial radii. Accuracy about 15 arcseconds.
void lpmoon(double jd, double latitude, double sidereal, double* ra, double* dec, double* dist);

// The sun's apparent geocentric right ascension (hours) and declination (degrees) at
// the Julian date jd (UT). Accuracy 0.01 degree.
void lpsun(double jd, double* ra, double* dec);

// Altitude in degrees of an object of declination dec (degrees) at hour angle
// hourAngle (hours) seen from latitude (degrees); its azimuth in degrees [0, 360),
// from north through east, through azimuth (when not null). No refraction.
double altit(double dec, double hourAngle, double latitude, double* azimuth);

// Days since the last new moon (the moment of equal apparent geocentric ecliptic
// longitudes of moon and sun) at the Julian date jd (UT); lunation is set to the
// number of that new moon counted from the one of 2000 January 6 (Meeus' k).
// Accuracy about 2 minutes.
double lun_age(double jd, int* lunation);

// Angle in radians between two positions (right ascensions in hours, declinations
// in degrees); exact to rounding for all angles, 0 included.
double subtend(double ra1, double dec1, double ra2, double dec2);

// An hour angle brought into [-12, +12] hours.
double adj_time(double hours);

// The moon's geocentric ecliptic longitude and latitude in degrees (mean equinox of
// date, without nutation) and distance in kilometres at the Julian date jdTT (TT).
// Accuracy 10 arcseconds in longitude, 4 in latitude, 0.5 km in distance.
void moon_ecliptic(double jdTT, double* longitude, double* latitude, double* distance);
