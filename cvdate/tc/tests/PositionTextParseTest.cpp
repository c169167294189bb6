/*
 * Checks the angle parser on pairs, in hours or degrees, and on single angles, comparing the
 * returned precision as well as the values. Failing texts must give -1 and exactly one message,
 * placed at the end of the text wherever the error arose.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LibraryCalls.h"
#include "positionTextParse.h"

namespace {

int len(const char *s) { return static_cast<int>(std::strlen(s)); }

struct PairCase {
  const char *text;
  bool hours;
  int result;
  double ra, dec;
};

TEST(PositionTextParseTest, PairsInHoursAndDegrees) {
  // Seconds of 45.5 give precision 1 + 4, lowered to 4 for hours; the declination also gives 0 +
  // 4, so the smaller is 4. -10 and 400 are brought into range as 350 and 40.
  const PairCase cases[] = {
      {"12 30 45.5 -10 20 30", true, 4, 187.6895833, -10.3416667},
      {"23 59 59.9 +0 0 0", true, 4, 359.9995833, 0.},
      {"180.5 45.2", false, 1, 180.5, 45.2},
      {"-10 +20", false, 0, 350., 20.},
      {"  400 -89.5", false, 0, 40., -89.5},
  };
  for (const auto &c : cases) {
    testsupport::libraryCalls().clear();
    double coo[2] = {-1., -1.};
    int r = c.hours ? tr_aq(c.text, len(c.text), coo) : tr_ao(c.text, len(c.text), coo);
    EXPECT_EQ(c.result, r) << c.text;
    // Expected values carry seven decimals, so the tolerance is half a unit of the last one.
    EXPECT_NEAR(c.ra, coo[0], 5e-8) << c.text;
    EXPECT_NEAR(c.dec, coo[1], 5e-8) << c.text;
    EXPECT_TRUE(testsupport::libraryCalls().reports().empty()) << c.text;
  }
}

TEST(PositionTextParseTest, FailuresAreReportedAfterTheWholeText) {
  const struct {
    const char *text;
    const char *report;
  } cases[] = {
      {"10 +95", "Dec(latitude)? 10 +95^"},
      {"10 95", "No number? 10 95^"},
      {"", "No number? "},
      {"12 -", "No number? 12 -^"},
  };
  for (const auto &c : cases) {
    testsupport::libraryCalls().clear();
    double coo[2];
    EXPECT_EQ(-1, tr_ao(c.text, len(c.text), coo)) << c.text;
    ASSERT_EQ(1u, testsupport::libraryCalls().reports().size()) << c.text;
    EXPECT_EQ(c.report, testsupport::libraryCalls().reports()[0]);
  }
}

TEST(PositionTextParseTest, SingleAngle) {
  const struct {
    const char *text;
    int result;
    double value;
  } cases[] = {
      {"-0 30", 2, -0.5}, {"- 12", 0, -12.},          {"12. 30", 2, 12.5},
      {"12.5", 1, 12.5},  {"12 30.5", 3, 12.5083333}, {"12 30 45.25", 6, 12.5125694},
      {".5", 1, 0.5},     {"400", 0, 400.},
  };
  for (const auto &c : cases) {
    testsupport::libraryCalls().clear();
    double g = 0.;
    EXPECT_EQ(c.result, tr_ao0(c.text, len(c.text), &g)) << c.text;
    EXPECT_NEAR(c.value, g, 5e-8) << c.text;
  }
  double g;
  EXPECT_EQ(-1, tr_ao0("  -", 3, &g));
  ASSERT_EQ(1u, testsupport::libraryCalls().reports().size());
  EXPECT_EQ("No number?   -^", testsupport::libraryCalls().reports()[0]);
}

}  // namespace
