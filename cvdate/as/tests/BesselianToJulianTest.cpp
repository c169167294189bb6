// FK4 B1950.0 <-> FK5 J2000.0. ERFA has no FK4 conversion; the oracles are
// the published worked values of these matrices (Standish 1982 method):
// (0, 0) -> (0.64072, 0.27835) deg with 0.0024/-0.0043 arcsec/yr from the
// E-term rate, and (180, 60) with (0, 0.1, -0.2) arcsec/yr ->
// (180.64075, 59.71897), (0.00001, 0.1013, -0.1957). Agreement 1e-5 deg and
// 1e-4 arcsec/yr; the way back to 1e-8.
#include "besselianToJulian.h"
#include "rotationMatrix.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(BesselianToJulian, PublishedValues) {
  double qb[2] = {0, 0}, vb[3] = {0, 0, 0}, qj[2], vj[3];
  EXPECT_EQ(fk4_5q(qb, vb, qj, vj), 1);
  EXPECT_NEAR(qj[0], 0.64072, 1e-5);
  EXPECT_NEAR(qj[1], 0.27835, 1e-5);
  EXPECT_NEAR(vj[1], 0.0024, 1e-4);
  EXPECT_NEAR(vj[2], -0.0043, 1e-4);

  double qb2[2] = {180, 60}, vb2[3] = {0, 0.1, -0.2};
  EXPECT_EQ(fk4_5q(qb2, vb2, qj, vj), 1);
  EXPECT_NEAR(qj[0], 180.64075, 1e-5);
  EXPECT_NEAR(qj[1], 59.71897, 1e-5);
  EXPECT_NEAR(vj[0], 0.00001, 1e-4);
  EXPECT_NEAR(vj[1], 0.1013, 1e-4);
  EXPECT_NEAR(vj[2], -0.1957, 1e-4);
  double qback[2], vback[3];
  EXPECT_EQ(fk5_4q(qj, vj, qback, vback), 1);
  EXPECT_NEAR(qback[0], 180, 1e-8);
  EXPECT_NEAR(qback[1], 60, 1e-8);
  EXPECT_NEAR(vback[0], 0, 1e-8);
  EXPECT_NEAR(vback[1], 0.1, 1e-8);
  EXPECT_NEAR(vback[2], -0.2, 1e-8);
}

TEST(BesselianToJulian, RecordsInPlace) {
  struct spos s {
  }, t{};
  double q[2] = {83.6, 22.0}, v[3] = {0, 0.01, -0.02};
  tr_qvs(q, v, &s);
  s.epoch = 1950;
  s.frame = 1;
  fk4_5s(&s, &t);
  struct spos inPlace = s;
  fk4_5s(&inPlace, &inPlace);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(inPlace.u[i], t.u[i]);
    EXPECT_EQ(inPlace.ud[i], t.ud[i]);
  }
  EXPECT_EQ(t.frame, 0);  // other fields untouched
  fk5_4s(&inPlace, &inPlace);
  for (int i = 0; i < 3; i++) {
    // EM and EM1 are printed to ten digits: inverse to about 1e-10.
    EXPECT_NEAR(inPlace.u[i], s.u[i], 1e-9);
    EXPECT_NEAR(inPlace.ud[i], s.ud[i], 1e-13);
  }
}

// A star fixed in FK5 moves in FK4: fk4_s0's motion, converted, vanishes.
TEST(BesselianToJulian, ZeroFk5Motion) {
  for (double lon : {0.0, 100.0, 250.0})
    for (double lat : {-70.0, 0.0, 45.0}) {
      double qb[2] = {lon, lat}, vb[3], qj[2], vj[3];
      EXPECT_EQ(fk4_qv0(qb, vb), 1);
      fk4_5q(qb, vb, qj, vj);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(vj[i], 0, 2e-6) << lon << "," << lat;
    }
}

TEST(BesselianToJulian, AngleFormRoundTrip) {
  double q[2] = {123.4, -56.7}, v[3] = {0.5, -0.25, 0.75}, q2[2], v2[3];
  struct spos s {};
  tr_qvs(q, v, &s);
  tr_sqv(&s, q2, v2);
  EXPECT_NEAR(q2[0], q[0], 1e-12);
  EXPECT_NEAR(q2[1], q[1], 1e-12);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(v2[i], v[i], 1e-12);
  // At the pole east is the second axis.
  struct spos pole {};
  pole.u[2] = 1;
  pole.ud[1] = 1 / 206264.80624709636;
  pole.ud[0] = -2 / 206264.80624709636;
  tr_sqv(&pole, q2, v2);
  EXPECT_EQ(q2[1], 90);
  EXPECT_NEAR(v2[1], 1, 1e-12);
  EXPECT_NEAR(v2[2], 2, 1e-12);
}

}  // namespace
