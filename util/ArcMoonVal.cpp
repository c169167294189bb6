/*
 * Computes where the moon stands for a site and time, how far it is from a target and how much of
 * it is lit. The constructor looks up the site, hands it to computeMoonParam and keeps five of the
 * eight results through the setters. Inside, sidereal time comes first, then the moon's position,
 * and the remaining values are derived from those two and the sun's position.
 */
#include "ArcMoonVal.h"

#include <cmath>

#include "ephemeris.h"

namespace {

constexpr double MJD_TO_JD = 2400000.5;
// The ephemeris routines take right ascension and longitude in hours: 69.6202 degrees west becomes
// about 4.6413 hours.
constexpr double DEGREES_PER_HOUR = 15.0;
constexpr double DEGREES_PER_RADIAN = 57.29577951308238;
constexpr double SYNODIC_MONTH_DAYS = 29.5305888531;

}  // namespace

ArcMoonVal::ArcMoonVal() : phase_(0), altitude_(0), azimuth_(0), distanceToTarget_(0), fli_(0) {}

ArcMoonVal::ArcMoonVal(const double& starRa, const double& starDec, const MJD_DATE& mjdStart,
                       Telescope telescope)
    : ArcMoonVal() {
  double latitude = 0.0, longitude = 0.0;
  getTelescopeCoord(latitude, longitude, telescope);  // an unknown telescope computes for 0, 0
  double lstVal, fli, distance, altitude, azimuth, phase, alphaSun, topocentricDistance;
  computeMoonParam(starRa, starDec, mjdStart, longitude, latitude, &lstVal, &fli, &distance,
                   &altitude, &azimuth, &phase, &alphaSun, &topocentricDistance);
  moonPhase(phase);
  moonAlt(altitude);
  moonAz(azimuth);
  moonDistance(distance);
  moonFLI(fli);
}

int ArcMoonVal::getTelescopeCoord(double& latitude, double& longitude, Telescope telescope) {
  switch (telescope) {
    case KVT:
      latitude = LAT_KVT;
      longitude = LON_KVT;
      return 0;
    case XT1:
      latitude = LAT_XT1;
      longitude = LON_XT1;
      return 0;
    case XT2:
      latitude = LAT_XT2;
      longitude = LON_XT2;
      return 0;
    case XT3:
      latitude = LAT_XT3;
      longitude = LON_XT3;
      return 0;
    case XT4:
      latitude = LAT_XT4;
      longitude = LON_XT4;
      return 0;
  }
  // Both outputs are set even on failure, so a caller that ignores the -1, as the constructor
  // does, never reads uninitialized coordinates.
  latitude = 0.0;
  longitude = 0.0;
  return -1;
}

void ArcMoonVal::computeMoonParam(const double& starRa, const double& starDec,
                                  const double& mjdStart, const double& longitude,
                                  const double& latitude, double* lstValPtr, double* moonfliPtr,
                                  double* moondistPtr, double* moonaltPtr, double* moonazPtr,
                                  double* moonphasePtr, double* alphasunPtr, double* objdistPtr) {
  const double jd = mjdStart + MJD_TO_JD;
  const double sidereal = lst(jd, longitude / DEGREES_PER_HOUR);
  *lstValPtr = sidereal;

  double moonRa, moonDec;
  // The moon's right ascension comes back in hours, so only the target's needs dividing by 15
  // before subtend.
  lpmoon(jd, latitude, sidereal, &moonRa, &moonDec, objdistPtr);
  *moondistPtr = subtend(starRa / DEGREES_PER_HOUR, starDec, moonRa, moonDec) * DEGREES_PER_RADIAN;
  *moonaltPtr = altit(moonDec, adj_time(sidereal - moonRa), latitude, moonazPtr);

  int lunation = 0;
  *moonphasePtr = lun_age(jd, &lunation) / SYNODIC_MONTH_DAYS;

  double sunRa, sunDec;
  lpsun(jd, &sunRa, &sunDec);
  // This angle is in radians. At 0 the lit fraction is (1 - 1) / 2 = 0, at a right angle 0.5, and
  // at pi (1 + 1) / 2 = 1.
  const double sunMoonAngle = subtend(sunRa, sunDec, moonRa, moonDec);
  *alphasunPtr = sunMoonAngle;
  *moonfliPtr = (1.0 - std::cos(sunMoonAngle)) * 0.5;
}
