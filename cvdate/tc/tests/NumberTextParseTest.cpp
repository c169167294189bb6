/*
 * Checks the number parser through its three entry points: one number filling the text, a list of
 * up to n, and a list of exactly n. Results, values and reported messages are compared; in a
 * message, carets mark the place where reading stopped. The parser keeps its error record
 * process-wide, so the recorded calls are cleared before each test and each table row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LibraryCalls.h"
#include "conversionError.h"
#include "numberTextParse.h"

namespace {

class NumberTextParseTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::libraryCalls().clear(); }
  static int len(const char *s) { return static_cast<int>(std::strlen(s)); }
};

struct OneCase {
  const char *text;
  int result;
  double value;
  const char *report;  // null: nothing reported
};

TEST_F(NumberTextParseTest, SingleNumberFillsText) {
  // In "0.05" the zeros on both sides of the point are skipped, leaving one significant digit.
  // "-0.00" and "+" have none but raise no error, so tr_af turns 0 into 1. "E5" has nothing before
  // its exponent, which sets error 9 and gives 0.
  const OneCase cases[] = {
      {" 12.50 ", 4, 12.5, nullptr}, {"0", 1, 0., nullptr},
      {"-0.00", 1, 0., nullptr},     {"100", 3, 100., nullptr},
      {"0.05", 1, 0.05, nullptr},    {"-0012.3", 3, -12.3, nullptr},
      {"1e3", 1, 1000., nullptr},    {"2.5D2", 2, 250., nullptr},
      {"+", 1, 0., nullptr},         {"   ", 0, 0., nullptr},
      {"E5", 0, 0., nullptr},        {"12x4", -1, 12., "Digit? 12^x^4"},
  };
  for (const auto &c : cases) {
    testsupport::libraryCalls().clear();
    // A preset no case expects, which proves that the value is stored even for blank text.
    double v = -99.;
    EXPECT_EQ(c.result, tr_af(c.text, len(c.text), &v)) << c.text;
    EXPECT_DOUBLE_EQ(c.value, v) << c.text;
    if (c.report) {
      ASSERT_EQ(1u, testsupport::libraryCalls().reports().size()) << c.text;
      EXPECT_EQ(c.report, testsupport::libraryCalls().reports()[0]);
    } else {
      EXPECT_TRUE(testsupport::libraryCalls().reports().empty()) << c.text;
    }
  }
}

TEST_F(NumberTextParseTest, BlankTextLeavesNoNumberUnreported) {
  double v;
  EXPECT_EQ(0, tr_af("   ", 3, &v));
  EXPECT_EQ(9, trerror->errnum);
}

TEST_F(NumberTextParseTest, TextIsReadOnlyUpToItsLength) {
  double v;
  EXPECT_EQ(2, tr_af("12x4", 2, &v));
  EXPECT_DOUBLE_EQ(12., v);
}

TEST_F(NumberTextParseTest, LongDigitRun) {
  // The 73 characters from the 1 onwards exceed the 64-byte local buffer in convert(), so this
  // takes the allocated path. The value is 1e69 * 1e-3.
  std::string text = "  1" + std::string(69, '0') + "d-3";
  double v;
  EXPECT_EQ(70, tr_af(text.c_str(), len(text.c_str()), &v));
  EXPECT_DOUBLE_EQ(1e66, v);
}

struct ListCase {
  const char *text;
  int result;
  std::vector<double> values;
  const char *report;
};

TEST_F(NumberTextParseTest, ListOfUpToThreeNumbers) {
  // A sign or point after a number starts the next one and is not consumed as a separator, so
  // "1.2.3" gives 1.2 and 0.3. In " 4 ; 5" the blank already separates, which leaves the semicolon
  // where a number must start.
  const ListCase cases[] = {
      {"1,2,3", 3, {1., 2., 3.}, nullptr},
      {"1 2", 2, {1., 2.}, nullptr},
      {"-1.5-2", 2, {-1.5, -2.}, nullptr},
      {"1.2.3", 2, {1.2, 0.3}, nullptr},
      {" 4; 5 ", 2, {4., 5.}, nullptr},
      {" 4 ; 5", -1, {4.}, "No number?  4 ^;^ 5"},
      {"", 0, {}, nullptr},
      {"1,,2", -1, {1.}, "No number? 1,^,^2"},
      {"1 2 3 4", -1, {1., 2., 3.}, "Too many numbers? 1 2 3 ^4^"},
  };
  for (const auto &c : cases) {
    testsupport::libraryCalls().clear();
    double v[3] = {0., 0., 0.};
    EXPECT_EQ(c.result, tr_af1(c.text, len(c.text), v, 3)) << c.text;
    // On failure, only the numbers read before the error are compared.
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_DOUBLE_EQ(c.values[i], v[i]) << c.text << " #" << i;
    if (c.report) {
      ASSERT_EQ(1u, testsupport::libraryCalls().reports().size()) << c.text;
      EXPECT_EQ(c.report, testsupport::libraryCalls().reports()[0]);
    } else {
      EXPECT_TRUE(testsupport::libraryCalls().reports().empty()) << c.text;
    }
  }
}

TEST_F(NumberTextParseTest, ExactCountRequiresAllNumbers) {
  double v[3];
  EXPECT_EQ(-1, tr_afn("1 2", 3, v, 3));
  ASSERT_EQ(1u, testsupport::libraryCalls().reports().size());
  // The caret stands at the end because tr_afn reports the position just past the text.
  EXPECT_EQ("Too few numbers? 1 2^", testsupport::libraryCalls().reports()[0]);

  testsupport::libraryCalls().clear();
  EXPECT_EQ(3, tr_afn("7 8 9", 5, v, 3));
  EXPECT_DOUBLE_EQ(9., v[2]);
  EXPECT_TRUE(testsupport::libraryCalls().reports().empty());
}

}  // namespace
