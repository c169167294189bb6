// The header query over a list of records: the records themselves come back, in list
// order, or no list at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CZelFUQuery.h"

namespace {

class CZelFUQueryTest : public ::testing::Test {
 protected:
  // The values are chosen so that a and c share a category, and only b has no observation mode.
  void SetUp() override {
    add("a.hdr", "SCIENCE", 3, "v");
    add("b.hdr", "CALIB", 1, "");
    add("c.hdr", "SCIENCE", 5, "s");
    // Bare pointers to records that records_ owns; they stay valid when the vector grows, since
    // the records live on the heap.
    for (auto& record : records_) list_.push_back(record.get());
  }

  void add(const char* name, const char* catg, int nexp, const char* mode) {
    records_.emplace_back(new ZelClassAd);
    ZelClassAd& ad = *records_.back();
    ad.InsertAttr("FILENAME", name);
    ad.InsertAttr("HIERARCH_ZEB_DPR_CATG", catg);
    ad.InsertAttr("HIERARCH_ZEB_TPL_NEXP", nexp);
    // An empty mode leaves the keyword out altogether, which is the undefined case, not an empty
    // string.
    if (*mode != '\0') ad.InsertAttr("HIERARCH_ZEB_OBS_MODE", mode);
  }

  std::vector<std::unique_ptr<ZelClassAd>> records_;
  t_classadd_lst list_;
};

TEST_F(CZelFUQueryTest, GivesTheMatchingRecordsThemselvesInListOrder) {
  const CZelFUQuery query;
  std::unique_ptr<t_classadd_lst> result(
      query.query("DPR.CATG == \"SCIENCE\" AND TPL.NEXP > 2", list_));
  ASSERT_NE(nullptr, result);
  // Compares addresses, so copies of the records would fail.
  EXPECT_EQ((t_classadd_lst{records_[0].get(), records_[2].get()}), *result);

  // Record b lacks the keyword and is still selected, because "!=" holds for an undefined value.
  result.reset(query.query("OBS.MODE != \"v\"", list_));
  ASSERT_NE(nullptr, result);
  EXPECT_EQ((t_classadd_lst{records_[1].get(), records_[2].get()}), *result);
}

TEST_F(CZelFUQueryTest, NoListWhenNothingMatchesOrTheQueryDoesNotParse) {
  const CZelFUQuery query;
  // In turn: a value in the wrong case, an open quote, an empty query, a lower-case "and", and a
  // keyword that no record has.
  for (const char* text : {"DPR.CATG == \"science\"", "DPR.CATG == \"SCIENCE", "",
                           "DPR.CATG == \"SCIENCE\" and TPL.NEXP > 2", "INS.FILT1.NAME == \"R\""}) {
    EXPECT_EQ(nullptr, query.query(text, list_)) << text;
  }
  EXPECT_EQ(nullptr, query.query("DPR.CATG != \"X\"", t_classadd_lst()));
}

}  // namespace
