/*
 * Checks the texts that ed_o, ed_q and ed_o1 write for positions given in degrees, comparing the
 * whole text and the returned count with literals. The cases gather where rounding is delicate:
 * carries past a full circle, signs on values that round to zero, and negative precision.
 */
#include <gtest/gtest.h>

#include <string>

#include "angleTextEdit.h"

namespace {

struct EditCase {
  double lon, lat;
  int P;
  const char *text;
};

TEST(AngleTextEditTest, DecimalDegrees) {
  // 359.999 rounds to 360.00 at two places and must wrap to 000.00, while -0.0001 must keep its
  // minus as -00.00.
  const EditCase cases[] = {
      {123.456, -45.678, 2, "123.46 -45.68"},
      {-0.001, 0., 2, "000.00 +00.00"},
      {359.999, 0., 2, "000.00 +00.00"},
      {10., -0.0001, 2, "010.00 -00.00"},
      {12.5, 7.25, 0, "013 +07"},
      {1.23456789, 1., 9, "001.2345679 +01.0000000"},
  };
  for (const auto &c : cases) {
    char buf[40];
    const double coo[2] = {c.lon, c.lat};
    int n = ed_o(buf, coo, c.P);
    EXPECT_EQ(c.text, std::string(buf)) << c.P;
    EXPECT_EQ(static_cast<int>(std::string(c.text).size()), n);
  }
}

TEST(AngleTextEditTest, Sexagesimal) {
  // 187.6895833 / 15 is 12.5126389 hours, or 12 30 45.5. 359.9999 lies 0.024 s short of 24 hours,
  // so tenths of a second carry through every field to 00 00 00.0.
  const EditCase cases[] = {
      {187.6895833, -10.3416667, 4, "12 30 45.5 -10 20 30"},
      {187.6895833, -10.3416667, 0, "12 31 -10"},
      {187.6895833, -10.3416667, 1, "12 31 -10.3"},
      {187.6895833, -10.3416667, 2, "12 30.8 -10 21"},
      {187.6895833, -10.3416667, 3, "12 30 45 -10 20.5"},
      {187.6895833, -10.3416667, 6, "12 30 45.500 -10 20 30.00"},
      {359.9999, 89.99999, 4, "00 00 00.0 +90 00 00"},
      {0., 0., 7, "00 00 00.0000 +00 00 00.000"},
      {0., 0., 9, "00 00 00.0000 +00 00 00.000"},
  };
  for (const auto &c : cases) {
    char buf[40];
    const double coo[2] = {c.lon, c.lat};
    int n = ed_q(buf, coo, c.P);
    EXPECT_EQ(c.text, std::string(buf)) << c.P;
    EXPECT_EQ(static_cast<int>(std::string(c.text).size()), n);
  }
}

TEST(AngleTextEditTest, NegativePrecisionGivesEmptyHalves) {
  char buf[40];
  const double coo[2] = {10., 10.};
  // The single character is the blank between the two empty halves.
  EXPECT_EQ(1, ed_q(buf, coo, -1));
  EXPECT_EQ(" ", std::string(buf));
  EXPECT_EQ(0, ed_o1(buf, coo, -1, 0));
  EXPECT_EQ("", std::string(buf));
}

}  // namespace
