#include <gtest/gtest.h>

#include <vector>

#include "press.h"

namespace {

TEST(Htrans, SmallImagesAsWorkedByHand) {
  struct Case {
    int nx, ny;
    std::vector<int> image, coefficients;
  } cases[] = {
      // 1 x 1: no pass at all.
      {1, 1, {7}, {7}},
      // 2 x 2 of ones: h0 = 4, rounded (4 + 2) & -4 = 4; the differences are 0.
      {2, 2, {1, 1, 1, 1}, {4, 0, 0, 0}},
      // 3 x 5 of 1..15, three passes (2^3 >= 5). Pass 1 (shift 0, masks -2/-4):
      //   group (0,0) 1 2 / 6 7: h0 16 -> (16+2)&-4 = 16, hx 10 -> 11&-2 = 10,
      //   hy 2 -> 3&-2 = 2, hc 0; group (0,2) 3 4 / 8 9: 24, 10, 2, 0.
      //   odd column (0,4) 5 / 10: h0 15<<1 = 30 -> 32, hx 5<<1 = 10 -> 10.
      //   odd row (2,0) 11 12: h0 23<<1 = 46 -> 48, hy 1<<1 = 2 -> 2; (2,2) 13 14: 56, 2.
      //   corner (2,4) 15: 15<<2 = 60 -> 62&-4 = 60.
      //   Shuffled: 16 24 32 2 2 / 48 56 60 2 2 / 10 10 10 0 0.
      // Pass 2 (shift 1, masks -4/-8) on the 2 x 3 block 16 24 32 / 48 56 60:
      //   group 16 24 / 48 56: h0 144>>1 = 72 -> (72+4)&-8 = 72, hx 64>>1 = 32 -> 32,
      //   hy 16>>1 = 8 -> 8, hc 0; odd column 32 / 60: h0 92 -> (92+4)&-8 = 96,
      //   hx 28 -> (28+2)&-4 = 28. Shuffled: 72 96 8 / 32 28 0.
      // Pass 3 (masks -8/-16) on the 1 x 2 block 72 96 (an odd row): h0 168
      //   -> (168+8)&-16 = 176, hy 24 -> (24+4)&-8 = 24.
      {3,
       5,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {176, 24, 8, 2, 2, 32, 28, 0, 2, 2, 10, 10, 10, 0, 0}},
      // Negative values use the other rounding: h0 -4 -> (-4 + 1) & -4 = -4.
      {2, 2, {-1, -1, -1, -1}, {-4, 0, 0, 0}},
  };
  for (Case& c : cases) {
    std::vector<int> a = c.image;
    htrans(a.data(), c.nx, c.ny);
    EXPECT_EQ(a, c.coefficients) << c.nx << "x" << c.ny;
  }
}

TEST(Undigitize, MultipliesOnlyForScalesAboveOne) {
  struct Case {
    int scale;
    std::vector<int> expected;
  } cases[] = {{0, {1, -2, 3, 0, 5, 6}}, {1, {1, -2, 3, 0, 5, 6}}, {4, {4, -8, 12, 0, 20, 24}}};
  for (const Case& c : cases) {
    std::vector<int> a = {1, -2, 3, 0, 5, 6};
    undigitize(a.data(), 2, 3, c.scale);
    EXPECT_EQ(a, c.expected) << "scale " << c.scale;
  }
}

}  // namespace
