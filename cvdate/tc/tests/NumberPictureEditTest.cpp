/*
 * Checks how ed_fpic splits a floating-point value and its picture into pieces for the integer
 * editor. Each case compares the recorded (piece, value) calls as well as the final text, so a
 * wrong split shows up even if the text happens to agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LibraryCalls.h"
#include "numberPictureEdit.h"

namespace {

using Calls = std::vector<std::pair<std::string, long>>;

struct PictureCase {
  const char *pic;
  double value;
  Calls calls;
  const char *text;  // with the recording integer editor
};

TEST(NumberPictureEditTest, PiecesHandedToTheIntegerEditor) {
  // 12345.678 in "99.999E99" becomes 1, 235 and exponent 4. 9.9996 would round to 10.000, so it
  // carries to 0.100E02. Twelve decimals go out as nine and then three, the latter as 12 for
  // "012".
  const PictureCase cases[] = {
      {"9999", 123.6, {{"9999", 124}}, "0124"},
      {"99.999E99", 12345.678, {{"99", 1}, {".999", 235}, {"E99", 4}}, "01.235E04"},
      {"9.999E99", 9.9996, {{"9", 0}, {".999", 100}, {"E99", 2}}, "0.100E02"},
      {"-999.99", -1.5, {{"-999", 1}, {".99", 50}}, "-001.50"},
      {"999.99", -1.5, {{"999", 1}, {".99", 50}}, "~01.50"},
      {"99.99&E", 2.5, {{"99", 2}, {".99&E", 50}}, "02.50&E"},
      {"9.99E9", 0., {{"9", 0}, {".99", 0}, {"E9", 0}}, "0.00E0"},
      {"9999.9E99", 123456., {{"9999", 123}, {".9", 5}, {"E99", 3}}, "0123.5E03"},
      {"9.999999999999",
       0.123456789012,
       {{"9", 0}, {".999999999", 123456789}, {"999", 12}},
       "0.123456789012"},
      {"\\$99.9", 3.14, {{"\\$99", 3}, {".9", 1}}, "$03.1"},
  };
  for (const auto &c : cases) {
    // Cleared for each case, since the comparison covers the entire call list.
    testsupport::libraryCalls().clear();
    char buf[64];
    int n = ed_fpic(buf, c.pic, c.value);
    EXPECT_EQ(c.calls, testsupport::libraryCalls().pictures()) << c.pic;
    EXPECT_EQ(c.text, std::string(buf)) << c.pic;
    EXPECT_EQ(static_cast<int>(std::string(c.text).size()), n) << c.pic;
  }
}

TEST(NumberPictureEditTest, EmptyPicture) {
  testsupport::libraryCalls().clear();
  char buf[8];
  EXPECT_EQ(0, ed_fpic(buf, "", 5.));
  EXPECT_EQ("", std::string(buf));
}

}  // namespace
