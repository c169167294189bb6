// moon_ecliptic: geocentric ecliptic position of the moon.
//
// Given:  jdTT        Julian date, TT
// Return: longitude   degrees [0, 360), mean equinox of date (no nutation)
//         latitude    degrees
//         distance    centre of the Earth to centre of the moon, kilometres
// Accuracy: about 10" in longitude, 4" in latitude (within a few centuries of 2000).
// Source: Meeus, Astronomical Algorithms, 2nd ed., ch. 47, the periodic terms of
// tables 47.A and 47.B (after ELP-2000/82), with the additive terms of A1, A2, A3
// and the eccentricity factor E.
#include <cmath>

#include "ephCommon.h"
#include "ephemeris.h"

namespace {

using eph::DEG;

// Multiples of D, M, M', F and the coefficients of sin (longitude, 1e-6 degree) and
// cos (distance, 0.001 km).
struct LongitudeTerm {
  signed char d, m, mp, f;
  int sinL, cosR;
};

const LongitudeTerm LONGITUDE_TERMS[] = {
    {0, 0, 1, 0, 6288774, -20905355},
    {2, 0, -1, 0, 1274027, -3699111},
    {2, 0, 0, 0, 658314, -2955968},
    {0, 0, 2, 0, 213618, -569925},
    {0, 1, 0, 0, -185116, 48888},
    {0, 0, 0, 2, -114332, -3149},
    {2, 0, -2, 0, 58793, 246158},
    {2, -1, -1, 0, 57066, -152138},
    {2, 0, 1, 0, 53322, -170733},
    {2, -1, 0, 0, 45758, -204586},
    {0, 1, -1, 0, -40923, -129620},
    {1, 0, 0, 0, -34720, 108743},
    {0, 1, 1, 0, -30383, 104755},
    {2, 0, 0, -2, 15327, 10321},
    {0, 0, 1, 2, -12528, 0},
    {0, 0, 1, -2, 10980, 79661},
    {4, 0, -1, 0, 10675, -34782},
    {0, 0, 3, 0, 10034, -23210},
    {4, 0, -2, 0, 8548, -21636},
    {2, 1, -1, 0, -7888, 24208},
    {2, 1, 0, 0, -6766, 30824},
    {1, 0, -1, 0, -5163, -8379},
    {1, 1, 0, 0, 4987, -16675},
    {2, -1, 1, 0, 4036, -12831},
    {2, 0, 2, 0, 3994, -10445},
    {4, 0, 0, 0, 3861, -11650},
    {2, 0, -3, 0, 3665, 14403},
    {0, 1, -2, 0, -2689, -7003},
    {2, 0, -1, 2, -2602, 0},
    {2, -1, -2, 0, 2390, 10056},
    {1, 0, 1, 0, -2348, 6322},
    {2, -2, 0, 0, 2236, -9884},
    {0, 1, 2, 0, -2120, 5751},
    {0, 2, 0, 0, -2069, 0},
    {2, -2, -1, 0, 2048, -4950},
    {2, 0, 1, -2, -1773, 4130},
    {2, 0, 0, 2, -1595, 0},
    {4, -1, -1, 0, 1215, -3958},
    {0, 0, 2, 2, -1110, 0},
    {3, 0, -1, 0, -892, 3258},
    {2, 1, 1, 0, -810, 2616},
    {4, -1, -2, 0, 759, -1897},
    {0, 2, -1, 0, -713, -2117},
    {2, 2, -1, 0, -700, 2354},
    {2, 1, -2, 0, 691, 0},
    {2, -1, 0, -2, 596, 0},
    {4, 0, 1, 0, 549, -1423},
    {0, 0, 4, 0, 537, -1117},
    {4, -1, 0, 0, 520, -1571},
    {1, 0, -2, 0, -487, -1739},
    {2, 1, 0, -2, -399, 0},
    {0, 0, 2, -2, -381, -4421},
    {1, 1, 1, 0, 351, 0},
    {3, 0, -2, 0, -340, 0},
    {4, 0, -3, 0, 330, 0},
    {2, -1, 2, 0, 327, 0},
    {0, 2, 1, 0, -323, 1165},
    {1, 1, -1, 0, 299, 0},
    {2, 0, 3, 0, 294, 0},
    {2, 0, -1, -2, 0, 8752},
};

// Multiples of D, M, M', F and the coefficient of sin (latitude, 1e-6 degree).
struct LatitudeTerm {
  signed char d, m, mp, f;
  int sinB;
};

const LatitudeTerm LATITUDE_TERMS[] = {
    {0, 0, 0, 1, 5128122}, {0, 0, 1, 1, 280602},  {0, 0, 1, -1, 277693}, {2, 0, 0, -1, 173237},
    {2, 0, -1, 1, 55413},  {2, 0, -1, -1, 46271}, {2, 0, 0, 1, 32573},   {0, 0, 2, 1, 17198},
    {2, 0, 1, -1, 9266},   {0, 0, 2, -1, 8822},   {2, -1, 0, -1, 8216},  {2, 0, -2, -1, 4324},
    {2, 0, 1, 1, 4200},    {2, 1, 0, -1, -3359},  {2, -1, -1, 1, 2463},  {2, -1, 0, 1, 2211},
    {2, -1, -1, -1, 2065}, {0, 1, -1, -1, -1870}, {4, 0, -1, -1, 1828},  {0, 1, 0, 1, -1794},
    {0, 0, 0, 3, -1749},   {0, 1, -1, 1, -1565},  {1, 0, 0, 1, -1491},   {0, 1, 1, 1, -1475},
    {0, 1, 1, -1, -1410},  {0, 1, 0, -1, -1344},  {1, 0, 0, -1, -1335},  {0, 0, 3, 1, 1107},
    {4, 0, 0, -1, 1021},   {4, 0, -1, 1, 833},    {0, 0, 1, -3, 777},    {4, 0, -2, 1, 671},
    {2, 0, 0, -3, 607},    {2, 0, 2, -1, 596},    {2, -1, 1, -1, 491},   {2, 0, -2, 1, -451},
    {0, 0, 3, -1, 439},    {2, 0, 2, 1, 422},     {2, 0, -3, -1, 421},   {2, 1, -1, 1, -366},
    {2, 1, 0, 1, -351},    {4, 0, 0, 1, 331},     {2, -1, 1, 1, 315},    {2, -2, 0, -1, 302},
    {0, 0, 1, 3, -283},    {2, 1, 1, -1, -229},   {1, 1, 0, -1, 223},    {1, 1, 0, 1, 223},
    {0, 1, -2, -1, -220},  {2, 1, -1, -1, -220},  {1, 0, 1, 1, -185},    {2, -1, -2, -1, 181},
    {0, 1, 2, 1, -177},    {4, 0, -2, -1, 176},   {4, -1, -1, -1, 166},  {1, 0, 1, -1, -164},
    {4, 0, 1, -1, 132},    {1, 0, -1, -1, -119},  {4, -1, 0, -1, 115},   {2, -2, 0, 1, 107},
};

// Terms with M are scaled by E for each multiple of M: the decreasing eccentricity
// of the Earth's orbit.
double eccentricityFactor(int m, double e) {
  int n = m < 0 ? -m : m;
  return n == 0 ? 1.0 : n == 1 ? e : e * e;
}

}  // namespace

void moon_ecliptic(double jdTT, double* longitude, double* latitude, double* distance) {
  const double t = eph::centuries(jdTT);
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  const double lp = eph::normDeg(218.3164477 + 481267.88123421 * t - 0.0015786 * t2 + t3 / 538841 -
                                 t4 / 65194000);
  const double d = eph::normDeg(297.8501921 + 445267.1114034 * t - 0.0018819 * t2 + t3 / 545868 -
                                t4 / 113065000);
  const double m = eph::normDeg(357.5291092 + 35999.0502909 * t - 0.0001536 * t2 + t3 / 24490000);
  const double mp =
      eph::normDeg(134.9633964 + 477198.8675055 * t + 0.0087414 * t2 + t3 / 69699 - t4 / 14712000);
  const double f = eph::normDeg(93.2720950 + 483202.0175233 * t - 0.0036539 * t2 - t3 / 3526000 +
                                t4 / 863310000);
  const double a1 = eph::normDeg(119.75 + 131.849 * t);
  const double a2 = eph::normDeg(53.09 + 479264.290 * t);
  const double a3 = eph::normDeg(313.45 + 481266.484 * t);
  const double e = 1 - 0.002516 * t - 0.0000074 * t2;

  double sumL = 0, sumR = 0, sumB = 0;
  for (const LongitudeTerm& term : LONGITUDE_TERMS) {
    const double arg = (term.d * d + term.m * m + term.mp * mp + term.f * f) * DEG;
    const double scale = eccentricityFactor(term.m, e);
    sumL += scale * term.sinL * std::sin(arg);
    sumR += scale * term.cosR * std::cos(arg);
  }
  for (const LatitudeTerm& term : LATITUDE_TERMS) {
    const double arg = (term.d * d + term.m * m + term.mp * mp + term.f * f) * DEG;
    sumB += eccentricityFactor(term.m, e) * term.sinB * std::sin(arg);
  }
  sumL += 3958 * std::sin(a1 * DEG) + 1962 * std::sin((lp - f) * DEG) + 318 * std::sin(a2 * DEG);
  sumB += -2235 * std::sin(lp * DEG) + 382 * std::sin(a3 * DEG) + 175 * std::sin((a1 - f) * DEG) +
          175 * std::sin((a1 + f) * DEG) + 127 * std::sin((lp - mp) * DEG) -
          115 * std::sin((lp + mp) * DEG);

  *longitude = eph::normDeg(lp + sumL / 1e6);
  *latitude = sumB / 1e6;
  *distance = 385000.56 + sumR / 1000;
}
