/*
 * Checks the rewriting of header queries into ClassAd requirements by comparing exact texts. The
 * first test runs table rows through the whole conversion, malformed input included, which comes
 * out as odd but defined text instead of an error. The second calls the single steps, so a failure
 * there tells which step changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "CNormQuery.h"

namespace {

TEST(CNormQueryTest, TurnsQueriesIntoRequirements) {
  struct Case {
    const char* query;
    const char* requirement;
  } cases[] = {
      {"DPR.CATG == \"SCIENCE\" AND EXPTIME > 10",
       "other.HIERARCH_ZEB_DPR_CATG == \"SCIENCE\" && other.EXPTIME > 10"},
      {"TPL.ID == \"A\" OR TPL.ID == \"B\"",
       "other.HIERARCH_ZEB_TPL_ID == \"A\" || other.HIERARCH_ZEB_TPL_ID == \"B\""},
      {"NAXIS1 >= 2048 AND OBJECT != \"sky\"", "other.NAXIS1 >= 2048 && other.OBJECT != \"sky\""},
      // A digit ends a name: the dot after FILT1 stays and NAME starts a name of its own.
      {"INS.FILT1.NAME == \"R\"", "other.HIERARCH_ZEB_INS_FILT1.other.NAME == \"R\""},
      {"dpr.catg == \"X\"", "dpr.catg == \"X\""},
      {"", ""},
      // Quoted texts are copied unchanged; an unclosed quote protects the rest.
      {"OBS.NAME == \"M.31\"", "other.HIERARCH_ZEB_OBS_NAME == \"M.31\""},
      {"OBS.NAME == \"M.31 AND.X", "other.HIERARCH_ZEB_OBS_NAME == \"M.31 AND.X"},
      // The hyphen ends the first name.
      {"DATE-OBS > \"2010\"", "other.DATE-other.OBS > \"2010\""},
      {"ANDROMEDA == 1 OR ORIGIN == 2", "other.ANDROMEDA == 1 || other.ORIGIN == 2"},
      {"AND EXPTIME", "AND other.EXPTIME"},
      {"OR", "other.OR"},
      {"A == 1 AND AND B == 2", "other.A == 1 && && other.B == 2"},
      {"A == 1  AND  B == 2", "other.A == 1  &&  other.B == 2"},
      {"A == 1 and B == 2", "other.A == 1 and other.B == 2"},
      {"(A == 1)AND(B == 2)", "(other.A == 1)other.AND(other.B == 2)"},
      {"X == 1 AND", "other.X == 1 other.AND"},
      {"HIERARCH.ZEB.DPR.CATG", "other.HIERARCH_ZEB_HIERARCH_ZEB_DPR_CATG"},
      {"a.B.c", "a.other.HIERARCH_ZEB_B_c"},
  };
  const CNormQuery normalise;
  for (const Case& c : cases) {
    // The frame is added here and the table holds just the inner expression; even the empty query
    // gives a complete frame, [Requirements = ();].
    EXPECT_EQ("[Requirements = (" + std::string(c.requirement) + ");]", normalise(c.query))
        << c.query;
  }
}

TEST(CNormQueryTest, StepsOneByOne) {
  const CNormQuery normalise;
  // An operator is replaced when blanks stand on both sides of it; the final AND has none after it
  // and stays.
  EXPECT_EQ("A && B || C AND", normalise.changeBoolOperator("A AND B OR C AND"));
  EXPECT_EQ("\"A.B\" A_B a.B 1.5 A_", normalise.changeSeparator("\"A.B\" A.B a.B 1.5 A."));
  EXPECT_EQ("\"X\"other.Y", normalise.addVariable("\"X\"Y"));

  const char text[] = "DPR-X_Y EXPTIME ABC";
  // With the end at 19 the name starting at index 0 reaches the underscore at index 5 and counts
  // as hierarchical; with the end at 5 that index lies outside, hence the last false below.
  EXPECT_TRUE(normalise.isHierarchicalAttribute(text, 0, 19));
  EXPECT_FALSE(normalise.isHierarchicalAttribute(text, 8, 19));
  EXPECT_FALSE(normalise.isHierarchicalAttribute(text, 16, 19));  // end reached first
  EXPECT_FALSE(normalise.isHierarchicalAttribute(text, 19, 19));
  EXPECT_FALSE(normalise.isHierarchicalAttribute(text, 0, 5));
}

}  // namespace
