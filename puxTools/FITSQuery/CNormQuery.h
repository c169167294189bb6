// Turns a header query (DPR.CATG == "SCIENCE" AND EXPTIME > 10) into the ClassAd
// requirement record that selects it. A pure text transformation: every text is
// accepted, a malformed query gives a malformed requirement.
#pragma once

#include "FITSQueryTypes.h"

class CNormQuery {
 public:
  virtual ~CNormQuery();

  // "[Requirements = (" + addVariable(changeSeparator(changeBoolOperator(q))) + ");]"
  t_fits_query operator()(const t_fits_query& rQuery) const;
  // " AND " and " OR " (upper case, single blanks) become " && " and " || ".
  t_fits_query changeBoolOperator(const t_fits_query& rQuery) const;
  // Outside quoted texts, a '.' right after an upper-case letter becomes '_'.
  t_fits_query changeSeparator(const t_fits_query& rQuery) const;
  // Prefixes each name (upper-case letters and '_', from an upper-case letter) with
  // "other." or, when hierarchical, "other.HIERARCH_ZEB_"; AND and OR stay bare.
  t_fits_query addVariable(const t_fits_query& rQuery) const;
  // From i, past upper-case letters and '-', the first other character before len is
  // '_'.
  t_zel_bool isHierarchicalAttribute(const char* pStr, t_indice i, t_indice len) const;
};
