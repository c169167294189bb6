// Moon values for a target, a time and one of the observatory's telescopes: the
// moon's phase, altitude, azimuth, angular distance from the target and the fraction
// of its disc that is lit, as the quality-control checks use them.
#pragma once

// A Modified Julian Date (UT).
typedef double MJD_DATE;

enum Telescope { KVT = 0, XT1 = 1, XT2 = 2, XT3 = 3, XT4 = 4 };

// Site coordinates of the telescopes, settings of the deployment: latitude in decimal
// degrees, north positive; longitude in decimal degrees, west positive.
constexpr double LAT_KVT = -25.4791;
constexpr double LON_KVT = 69.6177;
constexpr double LAT_XT1 = -25.4803;
constexpr double LON_XT1 = 69.6202;
constexpr double LAT_XT2 = -25.4805;
constexpr double LON_XT2 = 69.6200;
constexpr double LAT_XT3 = -25.4807;
constexpr double LON_XT3 = 69.6198;
constexpr double LAT_XT4 = -25.4809;
constexpr double LON_XT4 = 69.6196;

class ArcMoonVal {
 public:
  // All values 0.
  ArcMoonVal();
  // starRa, starDec: the target, decimal degrees; mjdStart: the time. A telescope
  // outside the enumeration computes for latitude 0 and longitude 0.
  ArcMoonVal(const double& starRa, const double& starDec, const MJD_DATE& mjdStart,
             Telescope telescope);

  // Fraction of the synodic month since new moon, 0 to 1.
  double getMoonPhase() const { return phase_; }
  // Altitude and azimuth (from north through east) at the site, degrees.
  double getMoonAlt() const { return altitude_; }
  double getMoonAz() const { return azimuth_; }
  // Angle between the moon and the target, degrees.
  double getMoonDistance() const { return distanceToTarget_; }
  // Fraction of the lunar disc lit, 0 to 1.
  double getFLI() const { return fli_; }

  void moonPhase(double phase) { phase_ = phase; }
  void moonAlt(double altitude) { altitude_ = altitude; }
  void moonAz(double azimuth) { azimuth_ = azimuth; }
  void moonDistance(double distance) { distanceToTarget_ = distance; }
  void moonFLI(double fli) { fli_ = fli; }

  // The site of telescope and 0; for a value outside the enumeration 0.0, 0.0 and -1.
  static int getTelescopeCoord(double& latitude, double& longitude, Telescope telescope);

  // The computation behind the constructor (longitude west positive, degrees):
  // local sidereal time (hours), FLI, target distance (degrees), moon altitude and
  // azimuth (degrees), phase, sun-moon angle (radians) and the moon's topocentric
  // distance (Earth radii).
  static void computeMoonParam(const double& starRa, const double& starDec, const double& mjdStart,
                               const double& longitude, const double& latitude, double* lstValPtr,
                               double* moonfliPtr, double* moondistPtr, double* moonaltPtr,
                               double* moonazPtr, double* moonphasePtr, double* alphasunPtr,
                               double* objdistPtr);

 private:
  double phase_;
  double altitude_;
  double azimuth_;
  double distanceToTarget_;
  double fli_;
};
