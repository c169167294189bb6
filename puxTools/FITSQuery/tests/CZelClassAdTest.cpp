/*
 * Exercises the ordering of records by one attribute and the classification of texts. The fixture
 * sends the log to a file in a temporary directory, because a failed comparison and one of equal
 * values both answer false and differ just in what is logged. The tests therefore read the log
 * back: it must be empty after a decided comparison and hold the error lines after an undecidable
 * one.
 */
#include <gtest/gtest.h>

#include <string>

#include "CZelClassAd.h"
#include "CZelUtilsLogs.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Records of two headers, compared the way the header query tool sorts them.
class CZelClassAdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CZelUtilsLogs::init(log_, "dravel", 5120, 0);
    CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_INFO_LOG_LEVEL);
  }
  std::string logText() const { return testsupport::readFile(log_); }

  // dir_ must stay declared before log_: members are initialised in order of declaration, and log_
  // asks dir_ for its path.
  testsupport::TempDir dir_{"zelclassad"};
  std::string log_ = dir_.file("dravel.log");
  ZelClassAd a_;
  ZelClassAd b_;
};

TEST_F(CZelClassAdTest, ComparesByTheFirstKindBothRecordsHold) {
  struct Case {
    const char* keyword;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*fill)(ZelClassAd& a, ZelClassAd& b);
    bool aLess;
    bool bLess;
  } cases[] = {
      {"EXPTIME",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("EXPTIME", 10);
         b.InsertAttr("EXPTIME", 20);
       },
       true, false},
      {"EXPTIME",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("EXPTIME", -5);
         b.InsertAttr("EXPTIME", -5);
       },
       false, false},
      {"AIRMASS",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("AIRMASS", 1.5);
         b.InsertAttr("AIRMASS", 1.25);
       },
       false, true},
      {"OBJECT",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("OBJECT", "abc");
         b.InsertAttr("OBJECT", "abd");
       },
       true, false},
      {"OBJECT",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("OBJECT", "ab");
         b.InsertAttr("OBJECT", "abc");
       },
       true, false},
      // Bytes compare unsigned: an accented letter sorts after ASCII.
      {"OBJECT",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("OBJECT", "\xe9");
         b.InsertAttr("OBJECT", "z");
       },
       false, true},
      // Only the prefixed attribute exists: the second attempt compares the texts.
      {"DPR_CATG",
       [](ZelClassAd& a, ZelClassAd& b) {
         a.InsertAttr("HIERARCH_ZEB_DPR_CATG", "CALIB");
         b.InsertAttr("HIERARCH_ZEB_DPR_CATG", "SCIENCE");
       },
       true, false},
  };
  for (const Case& c : cases) {
    // Fresh records keep the attributes of earlier cases from deciding the comparison. Both
    // directions are asked, since equal values show as false twice, as with -5 and -5.
    ZelClassAd a, b;
    c.fill(a, b);
    CZelClassAd ca(&a, c.keyword), cb(&b, c.keyword);
    EXPECT_EQ(c.aLess, ca < cb) << c.keyword;
    EXPECT_EQ(c.bLess, cb < ca) << c.keyword;
  }
  // The DPR_CATG case leaves the log empty too: finding nothing under the plain name is no error
  // while the prefixed name decides.
  EXPECT_EQ("", logText());
}

TEST_F(CZelClassAdTest, KindsThatDifferOrMissingAttributesAreLoggedAndCountAsEqual) {
  a_.InsertAttr("EXPTIME", 10);
  b_.InsertAttr("EXPTIME", 10.5);  // an integer is not read as a real
  CZelClassAd ca(&a_, "EXPTIME"), cb(&b_, "EXPTIME");
  EXPECT_FALSE(ca < cb);
  EXPECT_FALSE(cb < ca);
  // Starts as true so that an evaluateTree that wrote a default answer would be noticed.
  t_zel_bool result = true;
  EXPECT_FALSE(ca.evaluateTree(cb, "EXPTIME", result));
  EXPECT_TRUE(result);

  const std::string text = logText();
  EXPECT_NE(std::string::npos, text.find("[ERROR] rOrderingValue=HIERARCH_ZEB_EXPTIME ["));
  EXPECT_NE(std::string::npos, text.find("[ERROR] The values cannot be evaluated altogether ["));
  EXPECT_NE(std::string::npos,
            text.find("[ERROR] The sort with HIERARCH_ZEB_EXPTIME failed => no sort ["));
}

TEST_F(CZelClassAdTest, NoneIsLessBothWaysAndAnEmptyKeywordNeither) {
  a_.InsertAttr("EXPTIME", 10);
  b_.InsertAttr("EXPTIME", 20);
  CZelClassAd ca(&a_, "NONE"), cb(&b_, "NONE");
  EXPECT_TRUE(ca < cb);
  EXPECT_TRUE(cb < ca);

  CZelClassAd ea(&a_), eb(&b_);
  EXPECT_EQ("", ea.orderingKWStr());
  EXPECT_FALSE(ea < eb);
  EXPECT_FALSE(eb < ea);
  EXPECT_EQ("", logText());

  // Only this record's keyword counts; copies share the record.
  ea.setSortingCriteria("EXPTIME");
  // eb still has an empty keyword, yet 10 against 20 is decided, because the left operand supplies
  // the keyword.
  EXPECT_TRUE(ea < eb);
  CZelClassAd copy(ea);
  EXPECT_EQ(&a_, copy.getZelClassAd());
  EXPECT_EQ("EXPTIME", copy.orderingKWStr());
}

TEST_F(CZelClassAdTest, ClassifiesTexts) {
  struct Case {
    const char* text;
    t_type type;
    t_long longValue;
    t_double doubleValue;
  } cases[] = {
      {"42", APPLI_LONG, 42, 42.0}, {"0x1A", APPLI_LONG, 26, 26.0},    {"3.5", APPLI_FLOAT, 3, 3.5},
      {"010", APPLI_LONG, 8, 10.0}, {"12abc", APPLI_STRING, 12, 12.0}, {"", APPLI_STRING, 0, 0.0},
      {"-7", APPLI_LONG, -7, -7.0}, {"1e3", APPLI_FLOAT, 1, 1000.0},
  };
  CZelClassAd record(&a_);
  for (const Case& c : cases) {
    t_expression text = c.text;
    // Neither start value occurs in the table, so a match proves that both readings were stored,
    // even for APPLI_STRING. A leading 0 makes the integer octal but not the real: 010 gives 8 and
    // 10.0. For 12abc both readings stop at the letter and keep 12.
    t_long longValue = -99;
    t_double doubleValue = -99.0;
    EXPECT_EQ(c.type, record.expTreeToValueType(text, longValue, doubleValue)) << c.text;
    EXPECT_EQ(c.longValue, longValue) << c.text;
    EXPECT_DOUBLE_EQ(c.doubleValue, doubleValue) << c.text;
  }
}

}  // namespace
