/*
 * Stores values in a utilFITS_VAL, from text or through the typed setters, and checks the
 * resulting type, the printed form and the field that Value() points at. Doubles print with
 * "%.32E", so the expected texts are made with snprintf in the same format.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "utilFITS_VAL.h"

namespace {

TEST(utilFITS_VAL, DefaultValuePrintsAsDoubleZero) {
  utilFITS_VAL value;
  EXPECT_EQ(vrmUNKNOWN, value.Type());
  EXPECT_EQ(nullptr, value.String());
  char text[64];
  value.GetAsString(text, sizeof text);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.32E", 0.0);
  EXPECT_STREQ(expected, text);
}

TEST(utilFITS_VAL, SetFromStringTable) {
  struct Case {
    vrmPAR_TYPE type;
    const char* text;
    // Differs from the requested type for vrmUNKNOWN, where numeric text is stored as a double.
    vrmPAR_TYPE storedType;
    std::string printed;
  };
  char one[64], minusHalf[64], big[64];
  std::snprintf(one, sizeof one, "%.32E", 1.0);
  std::snprintf(minusHalf, sizeof minusHalf, "%.32E", -0.5);
  std::snprintf(big, sizeof big, "%.32E", 1e300);
  // Integers round halves away from zero, 2.5 to 3 and -2.5 to -3. Values beyond the int range
  // stop at its limits, and text that is no number, or nan, gives 0. Strings lose their quotes and
  // outer blanks.
  const Case cases[] = {
      {vrmINTEGER, "7.5", vrmINTEGER, "8"},
      {vrmINTEGER, "-7.5", vrmINTEGER, "-8"},
      {vrmINTEGER, "2.5", vrmINTEGER, "3"},
      {vrmINTEGER, "-2.5", vrmINTEGER, "-3"},
      {vrmINTEGER, "2.49", vrmINTEGER, "2"},
      {vrmINTEGER, "T", vrmINTEGER, "1"},
      {vrmINTEGER, "F", vrmINTEGER, "0"},
      {vrmINTEGER, "abc", vrmINTEGER, "0"},
      {vrmINTEGER, "1e12", vrmINTEGER, "2147483647"},
      {vrmINTEGER, "-1e12", vrmINTEGER, "-2147483648"},
      {vrmINTEGER, "nan", vrmINTEGER, "0"},
      {vrmDOUBLE, "T", vrmDOUBLE, one},
      {vrmDOUBLE, "-0.5", vrmDOUBLE, minusHalf},
      {vrmUNKNOWN, "1e300", vrmDOUBLE, big},
      {vrmLOGICAL, " yes", vrmLOGICAL, "F"},
      {vrmLOGICAL, "1", vrmLOGICAL, "T"},
      {vrmSTRING, "'abc' ", vrmSTRING, "abc"},
      {vrmSTRING, "\"quoted\"", vrmSTRING, "quoted"},
  };
  for (const Case& c : cases) {
    utilFITS_VAL value;
    value.SetFromString(c.type, c.text);
    EXPECT_EQ(c.storedType, value.Type()) << c.text;
    char text[utilFITS_VAL::VALUE_SIZE];
    value.GetAsString(text);
    EXPECT_EQ(c.printed, text) << c.text;
  }
}

TEST(utilFITS_VAL, ValuePointsAtTheFieldOfTheType) {
  utilFITS_VAL value;
  value.Integer(5);
  // Value() is untyped, so the cast must match the type set last.
  EXPECT_EQ(5, *static_cast<int*>(value.Value()));
  value.Double(2.5);
  EXPECT_EQ(2.5, *static_cast<double*>(value.Value()));
  EXPECT_EQ(5, value.Integer());  // other fields keep their values
  value.Logical(1);
  EXPECT_EQ(1, *static_cast<utilLOGICAL*>(value.Value()));
  value.String("  text ");
  EXPECT_STREQ("text", static_cast<char*>(value.Value()));
  value.String("again");
  EXPECT_STREQ("again", value.String());
}

TEST(utilFITS_VAL, GetAsStringStaysWithinTheBuffer) {
  utilFITS_VAL value;
  value.String(std::string(400, 'v').c_str());
  char text[16];
  // A marker beyond the 8 bytes offered below: it must survive, and the text must stop at 7
  // characters plus the terminator.
  text[15] = 'Z';
  value.GetAsString(text, 8);
  EXPECT_STREQ("vvvvvvv", text);
  EXPECT_EQ('Z', text[15]);
  char full[utilFITS_VAL::VALUE_SIZE];
  value.GetAsString(full);
  // The 400 characters set above are cut to fit VALUE_SIZE with its terminator.
  EXPECT_EQ(utilFITS_VAL::VALUE_SIZE - 1, std::string(full).size());
  value.Double(-1.0 / 3.0);
  // Sign, digit, point, 32 decimals and E-01 make 39 characters, so the text fits with its
  // terminator and reads back as exactly the same double.
  char shortText[41];
  value.GetAsString(shortText, sizeof shortText);
  EXPECT_EQ(-1.0 / 3.0, std::stod(shortText));
}

}  // namespace
