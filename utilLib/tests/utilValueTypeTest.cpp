/*
 * Checks the text helpers one by one: classifying a value's type, reading a logical, naming types,
 * matching expressions, splitting a line and owning a string copy. The tests share no state, and
 * most are tables or lists of inputs, with edge cases such as null, empty, overlong and
 * out-of-range text.
 */
#include <gtest/gtest.h>

#include <string>

#include "utilSTRING.h"
#include "utilStringMatch.h"
#include "utilValueType.h"

namespace {

TEST(utilDetermineType, Table) {
  struct Case {
    std::string text;
    vrmPAR_TYPE type;
  };
  // Text counts as an integer when, without its outer blanks, it is written in plain form and fits
  // 32 bits. A leading zero, a plus sign, -0 or 2147483648, one above the limit, makes it a
  // double. Inner blanks or trailing letters make it a string.
  const Case cases[] = {
      {"", vrmSTRING},
      {"   ", vrmSTRING},
      {" T ", vrmLOGICAL},
      {"F", vrmLOGICAL},
      {"TRUE", vrmSTRING},
      {"42", vrmINTEGER},
      {"-3", vrmINTEGER},
      {"\t12 ", vrmINTEGER},
      {"012", vrmDOUBLE},
      {"+5", vrmDOUBLE},
      {"-0", vrmDOUBLE},
      {"1 2", vrmSTRING},
      {"3.0", vrmDOUBLE},
      {"1e3", vrmDOUBLE},
      {"1.5x", vrmSTRING},
      {"abc", vrmSTRING},
      {"2147483647", vrmINTEGER},
      {"2147483648", vrmDOUBLE},
      {"-2147483649", vrmDOUBLE},
      {"99999999999999999999999", vrmDOUBLE},
      // Longer than the library's 256-character texts: examined whole, not cut.
      {std::string(300, ' ') + "7", vrmINTEGER},
      {std::string(300, '1') + "x", vrmSTRING},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.type, utilDetermineType(c.text.c_str())) << "'" << c.text << "'";
  EXPECT_EQ(vrmSTRING, utilDetermineType(nullptr));
}

TEST(utilStr2Logical, Table) {
  struct Case {
    const char* text;
    int truth;
  };
  // A number is true unless it is zero, so nan and 1e-300 count as true. Other text is true when
  // its first non-blank character is T, which makes "yes" false.
  const Case cases[] = {
      {"0", 0}, {"1", 1},  {"0.0", 0}, {"yes", 0}, {" T", 1}, {"TRUE", 1},  {"Fx", 0},
      {"F", 0}, {"-7", 1}, {"2.5", 1}, {"nan", 1}, {"", 0},   {"\t1\n", 1}, {"1e-300", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.truth, utilStr2Logical(c.text) ? 1 : 0) << "'" << c.text << "'";
}

TEST(utilVrmType2Str, Names) {
  EXPECT_STREQ("string", utilVrmType2Str(vrmSTRING));
  EXPECT_STREQ("logical", utilVrmType2Str(vrmLOGICAL));
  EXPECT_STREQ("integer", utilVrmType2Str(vrmINTEGER));
  EXPECT_STREQ("double", utilVrmType2Str(vrmDOUBLE));
  EXPECT_STREQ("unknown", utilVrmType2Str(vrmUNKNOWN));
  EXPECT_STREQ("unknown", utilVrmType2Str(static_cast<vrmPAR_TYPE>(0)));
}

TEST(utilRegExp, BasicExpressions) {
  // The expression may match anywhere in the text unless it is anchored. One that does not compile
  // gives 0, the same as no match.
  EXPECT_EQ(1, utilRegExp("^ab", "abc"));
  EXPECT_EQ(0, utilRegExp("^b", "abc"));
  EXPECT_EQ(1, utilRegExp("a.c", "xxabcxx"));
  EXPECT_EQ(1, utilRegExp("a+", "a+"));  // basic syntax: + is an ordinary character
  EXPECT_EQ(0, utilRegExp("a+", "aa"));
  EXPECT_EQ(1, utilRegExp("HIERARCH .* NAME$", "HIERARCH ZEB INS NAME"));
  EXPECT_EQ(0, utilRegExp("[", "["));  // does not compile
  EXPECT_EQ(0, utilRegExp(nullptr, "x"));
}

TEST(utilSplit, CountsPiecesAndKeepsTheCountOnFailure) {
  vrmKEYW_LINE lines[4];
  int count = -1;
  ASSERT_EQ(SUCCESS, utilSplit(",", "NAXIS,BITPIX,SIMPLE", 4, lines, &count));
  EXPECT_EQ(3, count);
  EXPECT_STREQ("BITPIX", lines[1]);
  // Set to a value no split can return, so an untouched count is recognisable after the failure.
  count = -1;
  // Five pieces do not fit the four lines, and the call fails instead of returning the first four.
  EXPECT_EQ(FAILURE, utilSplit(",", "a,b,c,d,e", 4, lines, &count));
  EXPECT_EQ(-1, count);
  const std::string longPiece(256, 'k');
  // A single piece of 256 characters fails for its length, although the array has room for it.
  EXPECT_EQ(FAILURE, utilSplit(",", longPiece.c_str(), 4, lines, &count));
  EXPECT_EQ(-1, count);
}

TEST(utilSTRING, OwnsACopy) {
  utilSTRING s;
  EXPECT_EQ(nullptr, s.Val());
  char text[] = "first";
  char* held = s.Val(text);
  // Changing the source after the call shows that held points to a separate copy.
  text[0] = 'X';
  EXPECT_STREQ("first", held);
  EXPECT_STREQ("second", s.Val("second"));
  // Setting null drops the text, and the object is back to its initial null value.
  EXPECT_EQ(nullptr, s.Val(nullptr));
}

}  // namespace
