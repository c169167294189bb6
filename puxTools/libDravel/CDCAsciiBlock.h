// One product block of dravel.cfg: the master-calibration category to download and
// the keyword values that pick the data set. Complete once a product line has come
// and the data set is defined (a keyword line, or the product "ALL").
#pragma once

#include "DravelTypes.h"

class CDCAsciiBlock {
 public:
  CDCAsciiBlock();
  CDCAsciiBlock(const CDCAsciiBlock& rAB);
  CDCAsciiBlock& operator=(const CDCAsciiBlock& rAB) = default;
  virtual ~CDCAsciiBlock();

  // Applies one block line, already split by the configuration reader into its base
  // (label), attribute and value; a line of another base changes nothing. The flags
  // are never cleared. Returns isCompleted().
  t_zel_bool set(const t_matched& rbase, const t_matched& rattrib, const t_matched& rvalue);

  t_expression product() const;
  t_fitskw_value_map& fitsKwMap();
  t_fitskw_value_map fitsKwMapCopy() const;
  // Element 0: a product line was applied; element 1: the data set is defined.
  const t_zel_bool* boolLst() const;
  t_zel_bool isCompleted() const;

 private:
  t_expression _product;
  t_fitskw_value_map _map;
  t_zel_bool _boolLst[2];
};
