// Degree trigonometry, sinc/asinc and inverse hyperbolic functions, against
// the mathematics library and their Taylor series.
#include "degreeTrig.h"
#include "hyperbolicTrig.h"
#include "sincFunction.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(DegreeTrig, ExactAtRightAngles) {
  struct Case {
    double (*f)(double);
    double x, value;
  } cases[] = {
      {sind, 180, 0},       {sind, 360, 0},      {sind, 90, 1},   {sind, -90, -1},
      {sind, 450, 1},       {sind, -270, 1},     {cosd, 90, 0},   {cosd, 270, 0},
      {cosd, 180, -1},      {cosd, 0, 1},        {cosd, -720, 1}, {tand, 90, 1.7e38},
      {tand, -90, -1.7e38}, {tand, 270, 1.7e38}, {tand, 180, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(std::fabs(c.f(c.x)), std::fabs(c.value)) << c.x;
  for (const Case &c : cases) EXPECT_EQ(c.f(c.x) == 0, c.value == 0) << c.x;
  EXPECT_EQ(sind(-90), -1.0);
  EXPECT_EQ(tand(-90), -1.7e38);
}

TEST(DegreeTrig, AgreesWithRadianFunctions) {
  for (double x = -1000; x <= 1000; x += 7.3) {
    double r = x * M_PI / 180;
    // Both sides lose a few ulps reducing |x| up to 1000 degrees.
    EXPECT_NEAR(sind(x), std::sin(r), 1e-14) << x;
    EXPECT_NEAR(cosd(x), std::cos(r), 1e-14) << x;
    if (std::fabs(std::cos(r)) > 0.01) {
      EXPECT_NEAR(tand(x), std::tan(r), 1e-12 * (1 + std::fabs(std::tan(r)))) << x;
    }
  }
  EXPECT_NEAR(sind(30), 0.5, 1e-16);
  EXPECT_NEAR(sind(-390), sind(-30), 1e-15);
  EXPECT_NEAR(tand(45), 1, 1e-15);
  EXPECT_NEAR(tand(-45), -1, 1e-15);
}

TEST(DegreeTrig, InverseFunctions) {
  EXPECT_EQ(atan2d(1, 0), 90);
  EXPECT_EQ(atan2d(0, -1), 180);
  EXPECT_EQ(atan2d(-1, 0), -90);
  EXPECT_NEAR(asind(0.5), 30, 1e-13);
  EXPECT_NEAR(acosd(0.5), 60, 1e-13);
  EXPECT_NEAR(atand(1), 45, 1e-13);
}

// At the switch-over point the series and the quotient must meet; the series
// must be the Taylor series sin(x)/x = 1 - x^2/6 + x^4/120 and
// asin(x)/x = 1 + x^2/6 + 3x^4/40.
TEST(SincFunction, SeriesMatchesQuotient) {
  EXPECT_EQ(sinc(0), 1);
  EXPECT_EQ(asinc(0), 1);
  for (double x : {1e-4, 5e-4, 0.001, 0.0011}) {
    EXPECT_NEAR(sinc(x), std::sin(x) / x, 4.5e-16) << x;
    EXPECT_NEAR(asinc(x), std::asin(x) / x, 4.5e-16) << x;
    EXPECT_EQ(sinc(-x), sinc(x));
    EXPECT_EQ(asinc(-x), asinc(x));
  }
  EXPECT_NEAR(sinc(0.5), std::sin(0.5) / 0.5, 1e-16);
  EXPECT_NEAR(asinc(0.5), std::asin(0.5) / 0.5, 1e-16);
}

TEST(HyperbolicTrig, Definitions) {
  volatile double one = 1.0, half = 0.5;  // keep the calls at run time
  EXPECT_TRUE(std::isinf(atanh(one)));
  EXPECT_TRUE(std::isnan(acosh(half)));
  EXPECT_NEAR(atanh(0.5), 0.5 * std::log(3.0), 1e-15);
  EXPECT_NEAR(asinh(1.0), std::log(1 + std::sqrt(2.0)), 1e-15);
  EXPECT_NEAR(acosh(2.0), std::log(2 + std::sqrt(3.0)), 1e-15);
  EXPECT_NEAR(std::sinh(asinh(-3.0)), -3.0, 1e-14);
}

}  // namespace
