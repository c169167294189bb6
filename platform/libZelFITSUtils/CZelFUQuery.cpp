/*
 * Turns a query into a requirement record, parsed once, and evaluates its Requirements against
 * each record in turn, collecting pointers to those that match.
 */
#include "CZelFUQuery.h"

#include <memory>

#include "CNormQuery.h"
#include "ClassAdParser.h"

CZelFUQuery::~CZelFUQuery() {}

t_classadd_lst* CZelFUQuery::query(const t_fits_query& rexpression,
                                   const t_classadd_lst& rclassAdLst) const {
  ZelClassAd requirement;
  if (!classad::ClassAdParser().ParseClassAd(CNormQuery()(rexpression), requirement)) {
    return nullptr;
  }
  std::unique_ptr<t_classadd_lst> selected(new t_classadd_lst);
  for (classad::ClassAd* record : rclassAdLst) {
    bool matches = false;
    // Null entries and failed evaluations count as no match.
    if (record != nullptr && requirement.EvaluateAttrBool("Requirements", *record, matches) &&
        matches) {
      selected->push_back(record);
    }
  }
  if (selected->empty()) return nullptr;
  return selected.release();
}
