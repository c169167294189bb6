// Frame conversion of position records. Oracles: ERFA's eraIcrs2g (galactic
// pole and origin of the Hipparcos Catalogue, numerically the FK5 J2000
// frame), eraPmat76 for FK5 precession, the ecliptic against the mean
// (obliquity of date, IAU 1980, eraObl80), and fk4_5s itself at B1950.0.
#include "besselianToJulian.h"
#include "frameConversion.h"
#include "julianPrecession.h"
#include "rotationMatrix.h"

#include <erfa.h>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const double B1950 = 1949.9997904422992;
const double kDeg2Rad = M_PI / 180, kRad2Deg = 180 / M_PI;

struct spos record(char frame, double lon, double lat, double equinox, double epoch,
                   double pmEast = 0, double pmNorth = 0) {
  struct spos s {};
  double q[2] = {lon, lat}, v[3] = {0, pmEast, pmNorth};
  tr_qvs(q, v, &s);
  s.frame = frame;
  s.equinox = equinox;
  s.epoch = epoch;
  return s;
}

// A record to convert into: only its frame, equinox and epoch matter.
struct spos target(char frame, double equinox, double epoch) {
  struct spos s {};
  s.frame = frame;
  s.equinox = equinox;
  s.epoch = epoch;
  return s;
}

void angles(const struct spos &s, double q[2], double v[3]) { tr_sqv(&s, q, v); }

TEST(FrameConversion, Fk5PrecessionMatchesJulianPrecession) {
  struct spos s = record(SPOS_FK5, 10, 20, 2000, 2000), t{};
  t = target(SPOS_FK5, 2050, 2000);
  ASSERT_EQ(tr_ss(&s, &t), 1);
  double u[3];
  prej_u(s.u, u, 2000, 2050);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(t.u[i], u[i], 1e-15);
  double P[3][3];
  eraPmat76(2451545.0 + 50 * 365.25, 0, P);
  double e[3];
  eraRxp(P, s.u, e);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(t.u[i], e[i], 1e-13);
  struct spos same = s;  // one record as source and target: nothing moves
  ASSERT_EQ(tr_ss(&same, &same), 1);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(same.u[i], s.u[i], 1e-15);
}

TEST(FrameConversion, Fk4AtB1950IsFk4To5) {
  struct spos s = record(SPOS_FK4, 200, -30, B1950, B1950, 0.3, -0.1), t{}, f{};
  t = target(SPOS_FK5, 2000, 2000);
  ASSERT_EQ(tr_ss(&s, &t), 1);
  fk4_5s(&s, &f);
  // The six-vector matrix already carries the epoch to J2000.0.
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(t.u[i], f.u[i], 1e-12);
    EXPECT_NEAR(t.ud[i], f.ud[i], 1e-18);
  }
}

TEST(FrameConversion, GalacticAgreesWithErfaAndReturns) {
  for (double ra : {0.0, 83.6, 192.85948, 266.40499, 300.0})
    for (double dec : {-60.0, -28.93617, 0.0, 27.12825, 80.0}) {
      struct spos s = record(SPOS_FK5, ra, dec, 2000, 2000, 0.01, -0.02), g{}, back{};
      g = target(SPOS_GAL, 0, 2000);
      ASSERT_EQ(tr_ss(&s, &g), 1);
      double q[2], v[3], dl, db;
      angles(g, q, v);
      eraIcrs2g(ra * kDeg2Rad, dec * kDeg2Rad, &dl, &db);
      if (std::fabs(q[1]) < 89.99) {  // the longitude of the galactic pole is undefined
        EXPECT_NEAR(std::remainder(q[0] - dl * kRad2Deg, 360), 0, 1e-9) << ra << "," << dec;
      }
      EXPECT_NEAR(q[1], db * kRad2Deg, 1e-9) << ra << "," << dec;
      back = target(SPOS_FK5, 2000, 2000);
      ASSERT_EQ(tr_ss(&g, &back), 1);
      for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(back.u[i], s.u[i], 1e-14);
        EXPECT_NEAR(back.ud[i], s.ud[i], 1e-19);
      }
    }
}

TEST(FrameConversion, SupergalacticPoleAndReturn) {
  // The supergalactic pole is at galactic (47.37, 6.32) deg.
  struct spos g = record(SPOS_GAL, 47.37, 6.32, 2000, 2000), sg{}, back{};
  sg = target(SPOS_SGAL, 0, 2000);
  ASSERT_EQ(tr_ss(&g, &sg), 1);
  EXPECT_NEAR(sg.u[2], 1, 1e-9);
  struct spos s = record(SPOS_FK5, 150, 10, 2000, 2000, 0.2, 0.1);
  ASSERT_EQ(tr_ss(&s, &sg), 1);
  back = target(SPOS_FK5, 2000, 2000);
  ASSERT_EQ(tr_ss(&sg, &back), 1);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(back.u[i], s.u[i], 1e-9);
}

TEST(FrameConversion, EclipticOfDate) {
  // The equinox and the pole of the equator of date map to ecliptic
  // (0, 0) and (90, 90 - obliquity).
  struct spos s = record(SPOS_FK5, 0, 0, 2030, 2000), e{};
  e = target(SPOS_ECL, 2030, 2000);
  ASSERT_EQ(tr_ss(&s, &e), 1);
  double q[2], v[3];
  angles(e, q, v);
  EXPECT_NEAR(std::remainder(q[0], 360), 0, 1e-12);
  EXPECT_NEAR(q[1], 0, 1e-12);
  struct spos p = record(SPOS_FK5, 0, 90, 2030, 2000);
  ASSERT_EQ(tr_ss(&p, &e), 1);
  angles(e, q, v);
  double eps = eraObl80(2451545.0 + 30 * 365.25, 0) * kRad2Deg;
  EXPECT_NEAR(q[0], 90, 1e-9);
  EXPECT_NEAR(q[1], 90 - eps, 1e-9);
  struct spos back = target(SPOS_ECL, 1990, 2000);
  ASSERT_EQ(tr_ss(&e, &back), 1);  // ecliptic to ecliptic goes through FK5
  struct spos fk5 = target(SPOS_FK5, 2030, 2000);
  ASSERT_EQ(tr_ss(&back, &fk5), 1);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(fk5.u[i], p.u[i], 1e-12);
}

TEST(FrameConversion, SameFrameEpochsOnly) {
  for (char frame : {SPOS_GAL, SPOS_SGAL}) {
    struct spos s = record(frame, 10, 20, 2000, 2000, 1.0, 2.0), t{};
    t = target(frame, 0, 2000);
    ASSERT_EQ(tr_ss(&s, &t), 1);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(t.u[i], s.u[i]);
      EXPECT_EQ(t.ud[i], s.ud[i]);
    }
    t.epoch = 2100;
    ASSERT_EQ(tr_ss(&s, &t), 1);
    double q[2], v[3];
    angles(t, q, v);
    EXPECT_NEAR((q[1] - 20) * 3600, 200, 0.01);
  }
}

TEST(FrameConversion, BadFrameCodes) {
  struct spos good = record(SPOS_FK5, 10, 20, 2000, 2000);
  for (char bad : {0, 6}) {
    struct spos s = good, t{};
    t.frame = bad;
    t.u[0] = 42;
    EXPECT_EQ(tr_ss(&s, &t), 0);
    EXPECT_EQ(t.u[0], 42);
    s.frame = bad;
    t.frame = SPOS_FK5;
    EXPECT_EQ(tr_ss(&s, &t), 0);
    EXPECT_EQ(t.u[0], 42);
    t.frame = bad;
    EXPECT_EQ(tr_ss(&s, &t), 0);
    EXPECT_EQ(t.u[0], 42);
  }
}

TEST(FrameConversion, CachesRebuildOnlyWhatChanged) {
  struct spos s = record(SPOS_FK4, 10, 20, B1950, B1950), t{};
  t = target(SPOS_FK5, 2010, 2000);
  ASSERT_EQ(tr_ss(&s, &t), 1);
  long before = tr_ss_builds;
  ASSERT_EQ(tr_ss(&s, &t), 1);
  EXPECT_EQ(tr_ss_builds, before);  // catalogue use: nothing rebuilt
  t.equinox = 2020;
  ASSERT_EQ(tr_ss(&s, &t), 1);
  EXPECT_EQ(tr_ss_builds, before + 1);  // only the target matrix
}

TEST(FrameConversion, ZeroMotionStaysZeroOrGetsEtermRate) {
  struct spos s = record(SPOS_FK5, 45, 45, 2000, 2000), g{}, f{};
  g = target(SPOS_GAL, 0, 2010);
  ASSERT_EQ(tr_ss(&s, &g), 1);
  for (double x : g.ud) EXPECT_EQ(x, 0);
  f = target(SPOS_FK5, 1990, 1990);
  ASSERT_EQ(tr_ss(&g, &f), 1);
  for (double x : f.ud) EXPECT_EQ(x, 0);
  struct spos b = target(SPOS_FK4, B1950, B1950);
  ASSERT_EQ(tr_ss(&s, &b), 1);
  double q[2], v[3], vb[3];
  angles(b, q, v);
  fk4_qv0(q, vb);  // the motion FK4 shows for a star fixed in FK5
  for (int i = 1; i < 3; i++) EXPECT_NEAR(v[i], vb[i], 1e-4);
  EXPECT_GT(std::fabs(v[1]) + std::fabs(v[2]), 1e-4);
}

TEST(FrameConversion, Fk4SameFrameRoundTrip) {
  struct spos s = record(SPOS_FK4, 300, -40, B1950, B1950, 0.1, 0.1), t{}, back{};
  t = target(SPOS_FK4, 1900, 1900);
  ASSERT_EQ(tr_ss(&s, &t), 1);
  back = target(SPOS_FK4, B1950, B1950);
  ASSERT_EQ(tr_ss(&t, &back), 1);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(back.u[i], s.u[i], 1e-9);
}

}  // namespace
