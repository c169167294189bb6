// What the generic row reader gathers from one query's result: the last value of
// each kind of column it met, and every programme category in row order.
#pragma once

#include "DravelTypes.h"

class CDCBLFetchValueDescriptor {
 public:
  t_zel_long _rhnum = 0;
  t_expression _obs_mode;
  t_expression _resultStr;
  t_expression _tableNameStr;
  t_expression _columnNameStr;
  t_expression _dp_id;
  t_expression _cdbfile;
  t_expression_lst _pro_catgLst;
  t_zel_bool hasResultSet = false;
};
