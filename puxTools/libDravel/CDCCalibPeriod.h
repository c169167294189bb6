// What the master-calibration download reads of the parsed command line: the output
// directory and the optional start and end dates of the observation window.
#pragma once

#include "DravelTypes.h"

struct CDCCalibPeriod {
  t_expression _completeOutpathStr;
  t_zel_bool _isfromDateEvaluated = false;
  t_expression _fromDateStr;
  t_zel_bool _istoDateEvaluated = false;
  t_expression _toDateStr;

  // Anything with the command line's accessors of the same names.
  template <class CmdLine>
  static CDCCalibPeriod from(const CmdLine& rcmd) {
    CDCCalibPeriod period;
    period._completeOutpathStr = rcmd.completeOutpathStr();
    period._isfromDateEvaluated = rcmd.isfromDateEvaluated();
    period._fromDateStr = rcmd.fromDateStr();
    period._istoDateEvaluated = rcmd.istoDateEvaluated();
    period._toDateStr = rcmd.toDateStr();
    return period;
  }
};
