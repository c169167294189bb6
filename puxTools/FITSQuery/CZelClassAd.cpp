/*
 * Orders records by one attribute. The less-than asks evaluateTree for the keyword as given, then
 * with the hierarchical prefix, and logs when neither compares. The keyword travels with each
 * object and only the left operand's is read, so the elements of one sort need the same keyword.
 * The wrapped record is never freed here. Apart from the sorting, expTreeToValueType classifies a
 * text as integer, real or string.
 */
#include "CZelClassAd.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdlib>

#include "CZelUtilsLogs.h"

namespace {

const char* const NO_ORDER_KEYWORD = "NONE";
const char* const HIERARCHICAL_PREFIX = "HIERARCH_ZEB_";

}  // namespace

// Leaves the keyword empty, so the less-than answers false until setSortingCriteria gives one.
CZelClassAd::CZelClassAd(ZelClassAd* pZelClassAd) : _pZelClassAd(pZelClassAd) {}

CZelClassAd::CZelClassAd(ZelClassAd* pZelClassAd, const t_expression& rSortingCriteriaStr)
    : _pZelClassAd(pZelClassAd), _orderingKWStr(rSortingCriteriaStr) {}

CZelClassAd::CZelClassAd(const CZelClassAd& rZelClassAd)
    : _pZelClassAd(rZelClassAd.getZelClassAd()), _orderingKWStr(rZelClassAd.orderingKWStr()) {}

CZelClassAd::~CZelClassAd() {}

ZelClassAd* CZelClassAd::getZelClassAd() const { return _pZelClassAd; }

t_expression CZelClassAd::orderingKWStr() const { return _orderingKWStr; }

void CZelClassAd::setSortingCriteria(const t_expression& rSortingCriteriaStr) {
  _orderingKWStr = rSortingCriteriaStr;
}

t_zel_bool CZelClassAd::operator<(const CZelClassAd& rZelClassAd) const {
  const t_expression keyword = _orderingKWStr;
  if (keyword == NO_ORDER_KEYWORD) return true;
  if (keyword.empty()) return false;
  t_zel_bool result = false;
  if (evaluateTree(rZelClassAd, keyword, result)) return result;
  // DPR_CATG is retried as HIERARCH_ZEB_DPR_CATG, the form CNormQuery gives such a name after
  // "other.".
  const t_expression prefixed = HIERARCHICAL_PREFIX + keyword;
  if (evaluateTree(rZelClassAd, prefixed, result)) return result;

  log4cplus::Logger logger = log4cplus::Logger::getInstance(CZelUtilsLogs::_instanceNameStr);
  LOG4CPLUS_ERROR(logger, "rOrderingValue=" << prefixed);
  LOG4CPLUS_ERROR(logger, "The values cannot be evaluated altogether");
  LOG4CPLUS_ERROR(logger, "The sort with " << prefixed << " failed => no sort");
  return false;
}

t_zel_bool CZelClassAd::evaluateTree(const CZelClassAd& rZelClassAd,
                                     const t_expression& rOrderingValue,
                                     t_zel_bool& rResult) const {
  const ZelClassAd* mine = _pZelClassAd;
  const ZelClassAd* other = rZelClassAd.getZelClassAd();
  // A null record counts as not comparable, so the less-than ends in its error log.
  if (mine == nullptr || other == nullptr) return false;

  int myInt = 0, otherInt = 0;
  // Both records must evaluate; if either does not, the next kind is tried.
  if (mine->EvaluateAttrInt(rOrderingValue, myInt) &&
      other->EvaluateAttrInt(rOrderingValue, otherInt)) {
    rResult = myInt < otherInt;
    return true;
  }
  double myReal = 0.0, otherReal = 0.0;
  if (mine->EvaluateAttrReal(rOrderingValue, myReal) &&
      other->EvaluateAttrReal(rOrderingValue, otherReal)) {
    rResult = myReal < otherReal;
    return true;
  }
  std::string myText, otherText;
  if (mine->EvaluateAttrString(rOrderingValue, myText) &&
      other->EvaluateAttrString(rOrderingValue, otherText)) {
    // std::string compares bytes as unsigned values, the shorter first on a tie.
    rResult = myText < otherText;
    return true;
  }
  return false;
}

t_type CZelClassAd::expTreeToValueType(t_expression& rbuffer, t_long& rlongVal,
                                       t_double& rdoubleVal) const {
  const char* text = rbuffer.c_str();
  char* realEnd = nullptr;
  char* longEnd = nullptr;
  rdoubleVal = std::strtod(text, &realEnd);
  // Base 0 reads "0x1F" as 31 and "010" as 8.
  rlongVal = std::strtol(text, &longEnd, 0);
  // The integer test comes first because strtod accepts "12" as well. With "12.5" strtol stops at
  // the point, leaving 12 in rlongVal, and the result is APPLI_FLOAT. An empty text moves neither
  // end pointer and gives APPLI_STRING.
  if (longEnd != text && *longEnd == '\0') return APPLI_LONG;
  if (realEnd != text && *realEnd == '\0') return APPLI_FLOAT;
  return APPLI_STRING;
}
