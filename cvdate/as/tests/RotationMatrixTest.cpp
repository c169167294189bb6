// Unit vectors, angle pairs, matrix products, local frames and Euler angles.
#include "rotationMatrix.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// A tolerance of 0 demands equal values, which the in-place and right-angle checks rely on.
void expectVec(const double *a, const double *b, double tol, const char *what) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

TEST(RotationMatrix, VectorToAnglesTable) {
  // Longitude is 0 at the poles by convention and otherwise lies in 0 to 360, so (0, -1, 0) gives
  // 270, not -90. The negative zero checks that the result is 180 and not -180. (1, 1, 0) shows
  // that the vector need not have unit length.
  struct Case {
    double u[3];
    double lon, lat;
  } cases[] = {
      {{0, 0, 1}, 0, 90},   {{0, 0, -1}, 0, -90}, {{-1, -0.0, 0}, 180, 0},
      {{0, -1, 0}, 270, 0}, {{1, 1, 0}, 45, 0},   {{0.5, -0.5, std::sqrt(0.5)}, 315, 45},
  };
  for (const Case &c : cases) {
    double o[2] = {-1, -1};
    EXPECT_EQ(tr_uo(c.u, o), 1);
    EXPECT_NEAR(o[0], c.lon, 1e-12);
    EXPECT_NEAR(o[1], c.lat, 1e-12);
  }
  // A zero vector has no direction: the call returns 0 and must not write the angles.
  double zero[3] = {0, 0, 0}, o[2] = {5, 7};
  EXPECT_EQ(tr_uo(zero, o), 0);
  EXPECT_EQ(o[1], 7);  // untouched
}

TEST(RotationMatrix, AnglesRoundTrip) {
  for (double lat = -89.5; lat < 90; lat += 11.3)
    for (double lon = -400; lon < 800; lon += 37.1) {
      double o[2] = {lon, lat}, u[3], back[2];
      tr_ou(o, u);
      EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1, 1e-15);
      ASSERT_EQ(tr_uo(u, back), 1);
      // fmod keeps the sign of its argument: -400 gives -40, and adding 360 gives the expected
      // 320.
      double expectLon = std::fmod(lon, 360);
      if (expectLon < 0) expectLon += 360;
      EXPECT_GE(back[0], 0);
      EXPECT_LT(back[0], 360);
      // Compares around the circle, so values just below 360 and just above 0 count as close.
      EXPECT_NEAR(std::remainder(back[0] - expectLon, 360), 0, 1e-10);
      EXPECT_NEAR(back[1], lat, 1e-10);
    }
}

TEST(RotationMatrix, ProductsInPlaceAndTranspose) {
  double R[3][3], a[3] = {30, 40, 50};
  tr_Euler(a, R);
  // The squares 0.09, 0.16 and 0.75 add up to 1. w is a copy for the in-place calls, while u is
  // kept for comparison.
  double u[3] = {0.3, -0.4, std::sqrt(0.75)}, v[3], w[3] = {u[0], u[1], u[2]};
  tr_uu(u, v, R);
  // Input and output are the same array, so the product must read all three components before it
  // overwrites one.
  tr_uu(w, w, R);
  expectVec(v, w, 0, "in place");
  tr_uu1(w, w, R);
  expectVec(w, u, 1e-15, "transpose undoes");
  double B[3][3], C[3][3];
  tr_RR(R, B, R);   // B = R R
  tr_RR1(B, C, R);  // C = R' R R = R
  for (int i = 0; i < 3; i++) expectVec(C[i], R[i], 1e-15, "R'RR");
  double D[3][3] = {
      {R[0][0], R[0][1], R[0][2]}, {R[1][0], R[1][1], R[1][2]}, {R[2][0], R[2][1], R[2][2]}};
  tr_RR(D, D, R);  // in place
  for (int i = 0; i < 3; i++) expectVec(D[i], B[i], 0, "RR in place");
  double o[2] = {10, 20}, o2[2], o3[2];
  EXPECT_EQ(tr_oo(o, o2, R), 1);
  EXPECT_EQ(tr_oo1(o2, o3, R), 1);
  EXPECT_NEAR(o3[0], 10, 1e-12);
  EXPECT_NEAR(o3[1], 20, 1e-12);
}

TEST(RotationMatrix, EulerAngles) {
  double R[3][3], zero[3] = {0, 0, 0};
  tr_Euler(zero, R);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(R[i][j], i == j ? 1 : 0);
  // A quarter turn about the third axis takes the first axis to the second. The check has no
  // tolerance, so the cosine of 90 degrees must come out as exactly 0.
  double a[3] = {90, 0, 0}, x[3] = {1, 0, 0}, y[3];
  tr_Euler(a, R);
  tr_uu(x, y, R);
  double expect[3] = {0, 1, 0};
  expectVec(y, expect, 0, "Rz(90)");
  // Rz(a0) Ry(-a1) Rz(a2) is orthonormal
  double b[3] = {12.5, -33, 71}, P[3][3];
  tr_Euler(b, R);
  // Forms R'R, which is the identity exactly when R is orthonormal.
  tr_RR1(R, P, R);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(P[i][j], i == j ? 1 : 0, 1e-15);
}

TEST(RotationMatrix, LocalFrames) {
  // The rows of a local frame are the direction itself, east, and north. It can be built from
  // angles or from the unit vector, and away from the poles both must agree.
  double o[2] = {30, 40}, u[3], R1[3][3], R2[3][3];
  tr_ou(o, u);
  tr_oR(o, R1);
  tr_uR(u, R2);
  for (int i = 0; i < 3; i++) expectVec(R1[i], R2[i], 1e-15, "frames agree");
  // At the pole the angle form still uses the given longitude: north is (-cos 25, -sin 25, 0).
  double pole[2] = {25, 90};
  tr_oR(pole, R1);
  EXPECT_EQ(R1[0][0], 0);
  EXPECT_EQ(R1[0][1], 0);
  EXPECT_EQ(R1[0][2], 1);
  EXPECT_NEAR(R1[2][0], -std::cos(25 * M_PI / 180), 1e-15);
  EXPECT_NEAR(R1[2][1], -std::sin(25 * M_PI / 180), 1e-15);
  EXPECT_EQ(R1[2][2], 0);
  // A vector at the pole carries no longitude, so 0 is assumed: east is the second axis and north
  // is minus the first.
  double north[3] = {0, 0, 1};
  tr_uR(north, R2);
  double east[3] = {0, 1, 0}, down[3] = {-1, 0, 0};
  expectVec(R2[1], east, 0, "pole east");
  expectVec(R2[2], down, 0, "pole north");
}

}  // namespace
