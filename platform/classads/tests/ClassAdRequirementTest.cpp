// Requirement records parsed from text and evaluated against candidate records.
#include <gtest/gtest.h>

#include <string>

#include "ClassAd.h"
#include "ClassAdParser.h"
#include "ClassAdUnParser.h"

namespace {

using classad::ClassAdParser;

// PARSE_ERROR means that the record text is refused, which the table keeps apart from a
// requirement that parses but does not hold.
enum Expected { MATCH, NO_MATCH, PARSE_ERROR };

// The candidate for the whole table. It has no OBS, so the cases on OBS show how a missing
// attribute behaves.
ZelClassAd frame() {
  ZelClassAd ad;
  ad.InsertAttr("CATG", "SCIENCE");
  ad.InsertAttr("MODE", "v");
  ad.InsertAttr("NEXP", 3);
  ad.InsertAttr("AIRMASS", 1.5);
  ad.InsertAttr("EMPTY", "");
  return ad;
}

// Each row is evaluated with the candidate as the other record. In "true || false && false" the &&
// groups first and leaves true || false, a match; with the parentheses it becomes true && false.
// The unscoped CATG matches although the requirement record holds nothing but Requirements, so a
// name missing there is sought in the candidate.
TEST(ClassAdRequirementTest, EvaluatesRequirementsAgainstTheCandidate) {
  const struct {
    const char* requirement;
    Expected expected;
  } cases[] = {
      // strings: exact and case-sensitive
      {"other.CATG == \"SCIENCE\"", MATCH},
      {"CATG == \"SCIENCE\"", MATCH},
      {"other.CATG == \"Science\"", NO_MATCH},
      {"other.CATG != \"Science\"", MATCH},
      {"other.catg == \"SCIENCE\"", NO_MATCH},  // names are case-sensitive too
      {"other.CATG < \"SCIENCF\"", MATCH},
      {"other.EMPTY == \"\"", MATCH},
      // integers and reals
      {"other.NEXP == 3", MATCH},
      {"other.NEXP > 2 && other.NEXP <= 3", MATCH},
      {"other.NEXP >= 4", NO_MATCH},
      {"other.NEXP == 3.0", MATCH},
      {"other.AIRMASS < 1.6", MATCH},
      {"other.NEXP > -1", MATCH},
      {"-other.NEXP == -3", MATCH},
      // an absent attribute: every comparison false but "!="
      {"other.OBS == \"v\"", NO_MATCH},
      {"other.OBS != \"v\"", MATCH},
      {"other.OBS < 1", NO_MATCH},
      {"other.OBS <= 1", NO_MATCH},
      {"other.OBS > 1", NO_MATCH},
      {"other.OBS >= 1", NO_MATCH},
      {"other.OBS == other.OBS", NO_MATCH},
      {"!(other.OBS == \"v\")", MATCH},
      // mixed kinds: false but "!="
      {"other.NEXP == \"3\"", NO_MATCH},
      {"other.NEXP != \"3\"", MATCH},
      {"other.CATG > 0", NO_MATCH},
      {"other.NEXP == true", NO_MATCH},
      // logic and precedence: && binds tighter than ||
      {"true || false && false", MATCH},
      {"(true || false) && false", NO_MATCH},
      {"other.MODE == \"s\" || other.MODE == \"v\" && other.NEXP == 3", MATCH},
      {"!true", NO_MATCH},
      {"!!true", MATCH},
      {"((other.NEXP == 3) && ((other.MODE != \"s\")))", MATCH},
      {"true == true", MATCH},
      // operands that are no truth values count as false
      {"other.NEXP && true", NO_MATCH},
      {"!other.OBS", MATCH},
      {"other.CATG", NO_MATCH},
      // texts that do not parse
      {"other.CATG == \"SCIENCE", PARSE_ERROR},
      {"other.CATG == \"SCIENCE\" garbage", PARSE_ERROR},
      {"other.NEXP == 3)", PARSE_ERROR},
      {"(other.NEXP == 3", PARSE_ERROR},
      {"", PARSE_ERROR},
      {"other.NEXP ==", PARSE_ERROR},
      {"other.HIERARCH_ZEB_INS_FILT1.other.NAME == \"R\"", PARSE_ERROR},
      {"other.DATE-other.OBS == \"x\"", PARSE_ERROR},
      {"other.NEXP = 3", PARSE_ERROR},
      {"other.NEXP == 3 AND other.MODE == \"v\"", PARSE_ERROR},
      {"other. NEXP == 3 & true", PARSE_ERROR},
      {"other.true", PARSE_ERROR},
      {"\"a\\qb\" == \"x\"", PARSE_ERROR},
      {"1e == 1", PARSE_ERROR},
      {"99999999999999999999 > 1", PARSE_ERROR},
  };
  const ZelClassAd candidate = frame();
  const ClassAdParser parser;
  for (const auto& c : cases) {
    // The added parentheses turn the empty requirement into "()", and the extra ")" of "other.NEXP
    // == 3)" closes them too early, so both rows fail inside a record that is otherwise well
    // formed.
    const std::string text = std::string("[Requirements = (") + c.requirement + ");]";
    ZelClassAd requirement;
    const bool parsed = parser.ParseClassAd(text, requirement);
    // A wrong parse result ends the test here, because evaluating the record afterwards would say
    // nothing about the requirement.
    ASSERT_EQ(c.expected != PARSE_ERROR, parsed) << text;
    if (!parsed) {
      // The record was empty before the call, so any attribute in it would be a leftover of the
      // refused text.
      EXPECT_EQ(0, requirement.size()) << text;
      continue;
    }
    // A requirement that is no boolean (a bare string attribute) selects nothing.
    bool result = false;
    // Two ways lead to no match: the call returns false because there is no boolean to give, or it
    // succeeds and the answer is false.
    const bool matched = requirement.EvaluateAttrBool("Requirements", candidate, result) && result;
    EXPECT_EQ(c.expected == MATCH, matched) << text;
  }
}

TEST(ClassAdRequirementTest, RecordTextsAndTheirAttributes) {
  const ClassAdParser parser;
  ZelClassAd ad;
  // The blanks around the brackets belong to the test. -5 is a signed literal and so is held as an
  // integer, while E stays an expression that is evaluated on request.
  ASSERT_TRUE(
      parser.ParseClassAd(" [ A = -5; B = \"x\\\"y\"; C = 2.5; D = true; E = A > 1 ] ", ad));
  long long i = 0;
  std::string s;
  double d = 0;
  bool b = false;
  EXPECT_TRUE(ad.EvaluateAttrInt("A", i));
  EXPECT_EQ(-5, i);
  EXPECT_TRUE(ad.EvaluateAttrString("B", s));
  EXPECT_EQ("x\"y", s);
  EXPECT_TRUE(ad.EvaluateAttrReal("C", d));
  EXPECT_EQ(2.5, d);
  EXPECT_TRUE(ad.EvaluateAttrBool("D", b));
  EXPECT_TRUE(b);
  // Evaluated against the record itself, A is -5.
  EXPECT_TRUE(ad.EvaluateAttrBool("E", b));
  // b was still true from D, so false here shows that evaluating -5 > 1 really wrote the result.
  EXPECT_FALSE(b);

  // An empty record, a last ';' and no last ';' are all accepted.
  for (const char* text : {"[]", "[A = 1;]", "[A = 1; B = 2]"}) {
    ZelClassAd other;
    EXPECT_TRUE(parser.ParseClassAd(text, other)) << text;
  }
  // Each text breaks one rule: a bracket missing in front or behind, trailing text, no '=', the
  // reserved words true and other as names, an empty entry between two ';', or no expression after
  // '='.
  for (const char* text : {"A = 1", "[A = 1", "[A = 1] x", "[A 1]", "[true = 1]", "[A = 1;; B = 2]",
                           "[other = 1]", "[A = ]"}) {
    ZelClassAd untouched;
    // The attribute put in beforehand shows that a refusal neither clears nor adds to the record.
    // "[A = 1] x" is the telling case: a complete record has been read before the x spoils it, so
    // the result may be handed over only at the end.
    untouched.InsertAttr("KEEP", 1);
    EXPECT_FALSE(parser.ParseClassAd(text, untouched)) << text;
    EXPECT_EQ(1, untouched.size()) << text;
  }
}

TEST(ClassAdRequirementTest, ReferencesToExpressionsAreFollowedButCyclesEnd) {
  const ClassAdParser parser;
  ZelClassAd candidate;
  // BIG is itself an expression, and its N is found in the candidate, where 4 > 3 holds; the
  // requirement record has no N. LOOP refers to itself and would be followed forever without a
  // stop.
  ASSERT_TRUE(parser.ParseClassAd("[N = 4; BIG = N > 3; LOOP = !LOOP]", candidate));
  ZelClassAd requirement;
  ASSERT_TRUE(
      parser.ParseClassAd("[Requirements = other.BIG; Cycle = other.LOOP == true]", requirement));
  bool b = false;
  EXPECT_TRUE(requirement.EvaluateAttrBool("Requirements", candidate, b));
  EXPECT_TRUE(b);
  // The check is that evaluation ends with a boolean. Its value is left open, so callers should
  // not build on what a cut cycle yields.
  EXPECT_TRUE(requirement.EvaluateAttrBool("Cycle", candidate, b));
  // A record without the attribute has no requirement at all.
  EXPECT_FALSE(requirement.EvaluateAttrBool("Missing", candidate, b));
}

// Depth can come from parentheses, from unary operators or from a long chain. At 100000 levels
// each is far beyond MAX_HEIGHT, and each must give null instead of using up the stack.
TEST(ClassAdRequirementTest, DeepNestingIsRefusedNotOverflowed) {
  const ClassAdParser parser;
  const int deep = 100000;
  EXPECT_EQ(nullptr, parser.ParseExpression(std::string(deep, '(') + "1" + std::string(deep, ')')));
  EXPECT_EQ(nullptr, parser.ParseExpression(std::string(deep, '!') + "true"));
  // The chain looks flat but nests as well: operators group to the left, so every further || makes
  // the tree one level taller.
  std::string chain = "N == 1";
  for (int i = 0; i < deep; ++i) chain += " || N == 1";
  EXPECT_EQ(nullptr, parser.ParseExpression(chain));
  // Within the bound all is well.
  EXPECT_NE(nullptr, parser.ParseExpression(std::string(100, '(') + "1" + std::string(100, ')')));
}

TEST(ClassAdRequirementTest, UnparsedTextsParseBackToTheSameMeaning) {
  const ClassAdParser parser;
  const classad::ClassAdUnParser unparser;
  // The second column is the exact print. "(1 == 1) == true" loses its parentheses because left
  // grouping is the default, while "1 == (1 == true)" needs them. "- -5" prints as "5" since
  // parsing folds the signs into the literal, and 2.0 keeps its point to stay a real.
  const struct {
    const char* text;
    const char* unparsed;
  } cases[] = {
      {"other.A == \"x\" && (B < 2 || !C)", "other.A == \"x\" && (B < 2 || !C)"},
      {"(A || B) || C", "A || B || C"},
      {"A || (B || C)", "A || (B || C)"},
      {"-(A)", "-A"},
      {"!(A == 1)", "!(A == 1)"},
      {"(1 == 1) == true", "1 == 1 == true"},
      {"1 == (1 == true)", "1 == (1 == true)"},
      {"- -5", "5"},
      {"A >= 2.0", "A >= 2.0"},
  };
  for (const auto& c : cases) {
    const classad::ClassAdExpr::Ptr tree = parser.ParseExpression(c.text);
    // Stops before the null tree would be dereferenced below.
    ASSERT_NE(nullptr, tree) << c.text;
    std::string text;
    unparser.Unparse(text, *tree);
    EXPECT_EQ(c.unparsed, text) << c.text;
    // Printing the tree of the printed text must change nothing more, so one pass is enough to
    // reach the stable form.
    const classad::ClassAdExpr::Ptr again = parser.ParseExpression(text);
    ASSERT_NE(nullptr, again) << text;
    std::string twice;
    unparser.Unparse(twice, *again);
    EXPECT_EQ(text, twice);
  }
}

}  // namespace
