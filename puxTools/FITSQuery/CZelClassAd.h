// A ClassAd paired with the attribute to sort by, and the less-than a sort uses.
// The record is borrowed: it must outlive this object and all its copies.
#pragma once

#include <cstdint>

#include "ClassAd.h"
#include "FITSQueryTypes.h"

enum t_type : int32_t {
  APPLI_NO_TYPE = -1,
  APPLI_INT = 0,
  APPLI_LONG = 1,
  APPLI_FLOAT = 2,
  APPLI_STRING = 3,
  APPLI_BOOL = 4
};

class CZelClassAd {
 public:
  explicit CZelClassAd(ZelClassAd* pZelClassAd);
  CZelClassAd(ZelClassAd* pZelClassAd, const t_expression& rSortingCriteriaStr);
  CZelClassAd(const CZelClassAd& rZelClassAd);
  virtual ~CZelClassAd();

  ZelClassAd* getZelClassAd() const;
  t_expression orderingKWStr() const;
  void setSortingCriteria(const t_expression& rSortingCriteriaStr);

  // By this record's keyword only. "NONE" answers true both ways (the tool's own
  // convention); an empty keyword answers false; an attribute comparable neither as
  // named nor as HIERARCH_ZEB_<name> is logged at ERROR and answers false.
  t_zel_bool operator<(const CZelClassAd& rZelClassAd) const;
  // Compares the attribute as integer, then real, then text, the first kind both
  // records hold deciding; false (rResult untouched) when no kind does.
  t_zel_bool evaluateTree(const CZelClassAd& rZelClassAd, const t_expression& rOrderingValue,
                          t_zel_bool& rResult) const;
  // APPLI_LONG when the whole text reads as an integer (base from its prefix),
  // APPLI_FLOAT when it reads as a real, else APPLI_STRING; both readings are stored.
  t_type expTreeToValueType(t_expression& rbuffer, t_long& rlongVal, t_double& rdoubleVal) const;

 private:
  ZelClassAd* _pZelClassAd;
  t_expression _orderingKWStr;
};
