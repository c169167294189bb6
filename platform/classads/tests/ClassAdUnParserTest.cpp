// Printed values and records, attribute iteration in insertion order, exact lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassAd.h"
#include "ClassAdParser.h"
#include "ClassAdUnParser.h"

namespace {

using classad::ClassAdValue;

TEST(ClassAdUnParserTest, PrintsValues) {
  const struct {
    ClassAdValue value;
    const char* text;
  } cases[] = {
      {ClassAdValue::string("SCIENCE"), "\"SCIENCE\""},
      {ClassAdValue::string(""), "\"\""},
      {ClassAdValue::string("a b  c "), "\"a b  c \""},
      {ClassAdValue::string("say \"hi\""), "\"say \\\"hi\\\"\""},
      {ClassAdValue::string("C:\\dir\\"), "\"C:\\\\dir\\\\\""},
      {ClassAdValue::integer(0), "0"},
      {ClassAdValue::integer(-42), "-42"},
      {ClassAdValue::integer(2147483647), "2147483647"},
      {ClassAdValue::real(2.5), "2.5"},
      {ClassAdValue::real(3.0), "3.0"},
      {ClassAdValue::boolean(true), "true"},
      {ClassAdValue::undefined(), "undefined"},
  };
  const classad::ClassAdUnParser unparser;
  for (const auto& c : cases) {
    // Text already in the buffer must survive, which shows that printing appends.
    std::string text = "kept:";
    unparser.Unparse(text, c.value);
    EXPECT_EQ(std::string("kept:") + c.text, text);
  }
}

TEST(ClassAdUnParserTest, RecordsPrintInInsertionOrderAndReadBack) {
  ZelClassAd ad;
  // An inner quote and a final backslash test both escapes on the way out and back.
  ad.InsertAttr("ZETA", "q\"uote\\");
  ad.InsertAttr("ALPHA", -7);
  ad.InsertAttr("MID", 1.25);
  std::vector<std::string> names;
  // The names are not in alphabetical order, so a record that sorted them would fail here.
  for (const ZelClassAd::Attribute& attribute : ad) names.push_back(attribute.first);
  EXPECT_EQ((std::vector<std::string>{"ZETA", "ALPHA", "MID"}), names);

  std::string text;
  classad::ClassAdUnParser().Unparse(text, ad);
  EXPECT_EQ("[ZETA = \"q\\\"uote\\\\\"; ALPHA = -7; MID = 1.25]", text);
  ZelClassAd back;
  // Reading the text back holds printer and parser to the same rules; -7 must return as an integer
  // for EvaluateAttrInt to answer.
  ASSERT_TRUE(classad::ClassAdParser().ParseClassAd(text, back));
  std::string zeta;
  EXPECT_TRUE(back.EvaluateAttrString("ZETA", zeta));
  EXPECT_EQ("q\"uote\\", zeta);
  int alpha = 0;
  EXPECT_TRUE(back.EvaluateAttrInt("ALPHA", alpha));
  EXPECT_EQ(-7, alpha);
}

TEST(ClassAdUnParserTest, ExactLookupMindsCase) {
  ZelClassAd ad;
  ad.InsertAttr("HIERARCH_ZEB_DPR_CATG", "CALIB");
  EXPECT_NE(nullptr, ad.LookupExact("HIERARCH_ZEB_DPR_CATG"));
  // The stored name differs only in case, which is enough for LookupExact to miss it while Lookup
  // below still finds it.
  EXPECT_EQ(nullptr, ad.LookupExact("hierarch_zeb_dpr_catg"));
  EXPECT_NE(nullptr, ad.Lookup("hierarch_zeb_dpr_catg"));
}

}  // namespace
