// Precession. Julian family against ERFA's IAU 1976 angles (eraPrec76,
// matrix Rz(-z) Ry(theta) Rz(-zeta)): agreement 1e-14. Besselian family
// against the published B1950 -> B2000 shift of (0, 0): 0.64037, 0.27833 deg.
#include "besselianPrecession.h"
#include "julianPrecession.h"
#include "rotationMatrix.h"

#include <erfa.h>
#include <gtest/gtest.h>
#include <cmath>

namespace {

double julianDate(double year) { return 2451545.0 + (year - 2000) * 365.25; }

TEST(JulianPrecession, MatrixAgreesWithErfa) {
  // Covers forward and backward spans, a start other than 2000, fractional years, and equal
  // equinoxes.
  const double pairs[][2] = {
      {2000, 2050}, {2000, 1950}, {1900, 2100}, {2025.5, 1875.25}, {2000, 2000}};
  for (const auto &p : pairs) {
    double zeta, z, theta, E[3][3], R[3][3];
    eraPrec76(julianDate(p[0]), 0, julianDate(p[1]), 0, &zeta, &z, &theta);
    // Each ERFA rotation multiplies E from the left, so starting from the identity the zeta turn
    // acts first on a vector and the z turn last. Another order gives a different matrix.
    eraIr(E);
    eraRz(-zeta, E);
    eraRy(theta, E);
    eraRz(-z, E);
    EXPECT_EQ(prej_R(R, p[0], p[1]), 1);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_NEAR(R[i][j], E[i][j], 1e-14) << p[0] << "->" << p[1];
  }
  double R[3][3];
  // Equal equinoxes must give the identity exactly, with no rounding residue.
  prej_R(R, 2000, 2000);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(R[i][j], i == j ? 1 : 0);
}

TEST(JulianPrecession, AnglesAndRoundTrip) {
  double q0[2] = {0, 0}, q1[2];
  EXPECT_EQ(prej_q(q0, q1, 2000, 2050), 1);
  EXPECT_NEAR(q1[0], 0.64072, 1e-5);
  EXPECT_NEAR(q1[1], 0.27834, 1e-5);
  double u0[3] = {0.6, 0.0, 0.8}, u1[3], u2[3];
  prej_u(u0, u1, 2000, 2050);
  prej_u(u1, u2, 2050, 2000);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(u2[i], u0[i], 1e-12);
  double same[3];
  // With equal equinoxes the vector must come back bit for bit.
  prej_u(u0, same, 1984, 1984);
  for (int i = 0; i < 3; i++) EXPECT_EQ(same[i], u0[i]);
  // Must stay last, because it overwrites u0, which the checks above still need. u1 holds the
  // result of the same call with separate arrays.
  prej_u(u0, u0, 2000, 2050);  // in place
  for (int i = 0; i < 3; i++) EXPECT_EQ(u0[i], u1[i]);
}

// Alternating pairs must each get their own matrix, not a stale cached one.
TEST(Precession, CacheFollowsTheEquinoxPair) {
  // Pairs a vector function with the matrix function of its family, so that one loop can test both
  // families.
  struct Step {
    int (*precess)(const double[3], double[3], double, double);
    int (*matrix)(double[3][3], double, double);
    double eq0, eq1;
  };
  // Neighbouring steps of one family share an equinox or swap the two, so a cache that compared
  // only one of them, or ignored their order, would return the wrong matrix.
  const Step steps[] = {{prej_u, prej_R, 2000, 2050},
                        {prej_u, prej_R, 2000, 1900},
                        {preb_u, preb_R, 1950, 1900},
                        {preb_u, preb_R, 1900, 1950}};
  double u[3] = {1, 0, 0}, got[3], R[3][3], expect[3];
  // From the second round on, each family returns to a pair used before, after another pair has
  // replaced it.
  for (int k = 0; k < 3; k++) {
    for (const Step &s : steps) {
      s.precess(u, got, s.eq0, s.eq1);
      s.matrix(R, s.eq0, s.eq1);
      // The expected vector comes from a matrix requested for this very pair, and the comparison
      // is exact, so even a slightly different matrix would show.
      tr_uu(u, expect, R);
      for (int i = 0; i < 3; i++) EXPECT_EQ(got[i], expect[i]) << s.eq0 << "->" << s.eq1;
    }
  }
}

TEST(BesselianPrecession, PublishedShiftAndRoundTrip) {
  double q0[2] = {0, 0}, q1[2], back[2];
  EXPECT_EQ(preb_q(q0, q1, 1950, 2000), 1);
  EXPECT_NEAR(q1[0], 0.64037, 1e-5);
  EXPECT_NEAR(q1[1], 0.27833, 1e-5);
  // Swapping the equinoxes goes back. The longitude may return just below 360 instead of at 0,
  // which is why remainder is used on it.
  EXPECT_EQ(preb_q(q1, back, 2000, 1950), 1);
  // Newcomb's truncated polynomials are reversible only to ~1e-4 arcsec.
  EXPECT_NEAR(std::remainder(back[0], 360), 0, 1e-7);
  EXPECT_NEAR(back[1], 0, 1e-7);
  // 1950 -> 1900 (T = 0.05, t = -0.05) undoes 1900 -> 1950 (T = 0, t = 0.05).
  double R[3][3], Rb[3][3], P[3][3];
  preb_R(R, 1950, 1900);
  preb_R(Rb, 1900, 1950);
  // Forms P = R Rb, that is 1900 to 1950 first and then back, which must be close to the identity.
  tr_RR(Rb, P, R);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(P[i][j], i == j ? 1 : 0, 1e-9);
}

}  // namespace
