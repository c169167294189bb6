/*
 * Checks the elapsed-time arithmetic on fixed second and microsecond pairs, then times short real
 * sleeps under a name, and tries names that must fail.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "utilCHRONOMETER.h"

namespace {

TEST(utilCHRONOMETER, ElapsedArithmetic) {
  struct Case {
    long s0, u0, s1, u1;
    double seconds;
  };
  // First row: 12 - 10 is 2 seconds and 100000 - 900000 is -0.8 seconds, together 1.2.
  const Case cases[] = {
      {10, 900000, 12, 100000, 1.2},  // microseconds borrow a second
      {10, 100000, 12, 900000, 2.8}, {5, 0, 5, 0, 0.0},
      {5, 999999, 6, 0, 0.000001},   {100, 250000, 100, 250001, 0.000001},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.seconds, utilCHRONOMETER::Elapsed(c.s0, c.u0, c.s1, c.u1), 1e-9)
        << c.s0 << "." << c.u0;
}

TEST(utilCHRONOMETER, UnknownNamesFail) {
  utilCHRONOMETER chrono;
  double time = 42.0;
  EXPECT_EQ(FAILURE, chrono.Stop("never", &time));
  // A failed Stop leaves the caller's value alone; the form without a pointer returns -1.0
  // instead.
  EXPECT_EQ(42.0, time);
  EXPECT_EQ(-1.0, chrono.Stop("never"));
  EXPECT_EQ(FAILURE, chrono.Start(""));
  EXPECT_EQ(FAILURE, chrono.Start(nullptr));
}

TEST(utilCHRONOMETER, StopMeasuresFromTheSameStartEachTime) {
  utilCHRONOMETER chrono;
  ASSERT_EQ(SUCCESS, chrono.Start("ApplyTT"));
  usleep(20000);
  double first = 0.0;
  ASSERT_EQ(SUCCESS, chrono.Stop("ApplyTT", &first));
  // Slightly under the 20 ms sleep to allow for clock rounding; the upper bound is loose for a
  // busy machine.
  EXPECT_GE(first, 0.019);
  EXPECT_LT(first, 5.0);
  usleep(20000);
  const double second = chrono.Stop("ApplyTT");
  EXPECT_GE(second, first + 0.019);
  ASSERT_EQ(SUCCESS, chrono.Start("ApplyTT"));  // restarts
  EXPECT_LT(chrono.Stop("ApplyTT"), first);
}

}  // namespace
