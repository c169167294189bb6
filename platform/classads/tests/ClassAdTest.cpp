/*
 * Checks a record through its insert, evaluate and lookup calls, with plain values and without the
 * parser. Each test builds its own record, so they can run in any order. Together they fix that an
 * evaluation answers in the stored kind alone, that names are identifiers compared without regard
 * to case, and that a copy shares no attribute with its source.
 */
#include <gtest/gtest.h>

#include <string>

#include "ClassAd.h"

namespace {

TEST(ClassAdTest, EvaluationsAnswerOnlyForTheirOwnKind) {
  ZelClassAd ad;
  ASSERT_TRUE(ad.InsertAttr("EXPTIME", 10));
  ASSERT_TRUE(ad.InsertAttr("AIRMASS", 1.25));
  ASSERT_TRUE(ad.InsertAttr("OBJECT", "M31"));
  ASSERT_TRUE(ad.InsertAttr("NAXIS1", 2048L));

  // The start values are held by no attribute, so a refused call that wrote to its output would
  // show: EXPTIME is an integer, and d must stay -1.0.
  int i = -1;
  double d = -1.0;
  std::string s = "untouched";
  EXPECT_TRUE(ad.EvaluateAttrInt("EXPTIME", i));
  EXPECT_EQ(10, i);
  EXPECT_FALSE(ad.EvaluateAttrReal("EXPTIME", d));
  EXPECT_EQ(-1.0, d);
  EXPECT_TRUE(ad.EvaluateAttrReal("AIRMASS", d));
  EXPECT_EQ(1.25, d);
  EXPECT_FALSE(ad.EvaluateAttrInt("AIRMASS", i));
  EXPECT_FALSE(ad.EvaluateAttrString("AIRMASS", s));
  EXPECT_TRUE(ad.EvaluateAttrString("OBJECT", s));
  EXPECT_EQ("M31", s);
  EXPECT_FALSE(ad.EvaluateAttrInt("OBJECT", i));
  long long wide = 0;
  EXPECT_TRUE(ad.EvaluateAttrInt("NAXIS1", wide));
  EXPECT_EQ(2048, wide);
  EXPECT_FALSE(ad.EvaluateAttrString("MISSING", s));
  EXPECT_EQ(nullptr, ad.Lookup("MISSING"));
}

TEST(ClassAdTest, NamesAreCaseBlindAndReinsertionReplacesInPlace) {
  ZelClassAd ad;
  ASSERT_TRUE(ad.InsertAttr("FILENAME", "a.hdr"));
  ASSERT_TRUE(ad.InsertAttr("NEXP", 3));
  ASSERT_TRUE(ad.InsertAttr("filename", 7));
  // The third insert met the first name in other letters, so two attributes remain and the former
  // string is now the integer 7.
  EXPECT_EQ(2, ad.size());
  int i = 0;
  EXPECT_TRUE(ad.EvaluateAttrInt("FileName", i));
  EXPECT_EQ(7, i);
  std::string s;
  EXPECT_FALSE(ad.EvaluateAttrString("FILENAME", s));
}

TEST(ClassAdTest, RefusesNamesThatAreNoIdentifiers) {
  ZelClassAd ad;
  for (const char* name : {"", "1ABC", "DPR.CATG", "DATE-OBS", "A B"}) {
    EXPECT_FALSE(ad.InsertAttr(name, 1)) << name;
  }
  EXPECT_TRUE(ad.InsertAttr("_HIERARCH_ZEB_X1", 1));
  EXPECT_EQ(1, ad.size());
}

TEST(ClassAdTest, CopiesAreIndependent) {
  ZelClassAd ad;
  ad.InsertAttr("N", 1);
  ZelClassAd copy(ad);
  copy.InsertAttr("N", 2);
  int i = 0;
  ASSERT_TRUE(ad.EvaluateAttrInt("N", i));
  EXPECT_EQ(1, i);
}

}  // namespace
