// The evaluated command line of one data-client run: each value with a flag saying
// that it was recorded. Values are kept as typed.
#pragma once

#include "DravelTypes.h"

// Setter and getter share one name and differ only by the argument, so dateStr() reads and
// dateStr(x) writes. A new value needs its field, its flag, both overloads and the two flag
// methods.
class CDCCmdLineDescr {
 public:
  CDCCmdLineDescr();
  // Declaring the copy constructor suppresses the implicit move constructor, so constructing from
  // a temporary copies the texts.
  CDCCmdLineDescr(const CDCCmdLineDescr&);
  virtual ~CDCCmdLineDescr();

  // These value setters raise the matching flag as well; no separate call is needed.
  void dataTypeStr(const t_expression& value);
  void dateStr(const t_expression& value);
  void dpId(const t_expression& value);
  void whereClauseStr(const t_expression& value);
  void fileListNameStr(const t_expression& value);
  void completeOutpathStr(const t_expression& value);
  void toDateStr(const t_expression& value);
  void fromDateStr(const t_expression& value);
  void mode(const t_dc_mode& value);

  // Flag setters: the value stays as it is.
  void dataTypeEvaluated(t_zel_bool on);
  void dateEvaluated(t_zel_bool on);
  void modeEvaluated(t_zel_bool on);
  void dpIdEvaluated(t_zel_bool on);
  void whereClauseEvaluated(t_zel_bool on);
  void fileListNameEvaluated(t_zel_bool on);
  void completeOutpathEvaluated(t_zel_bool on);
  void fromDateEvaluated(t_zel_bool on);
  void toDateEvaluated(t_zel_bool on);
  // These two switches stand alone, with no value behind them.
  void isQuiet(t_zel_bool on);
  void isSynchro(t_zel_bool on);

  // Ask these before reading a value: the getters further down answer even when nothing was
  // recorded.
  t_zel_bool isdataTypeEvaluated() const;
  t_zel_bool isdateEvaluated() const;
  t_zel_bool ismodeEvaluated() const;
  t_zel_bool isdpIdEvaluated() const;
  t_zel_bool iswhereClauseEvaluated() const;
  t_zel_bool isfileListNameEvaluated() const;
  t_zel_bool iscompleteOutpathEvaluated() const;
  t_zel_bool isfromDateEvaluated() const;
  t_zel_bool istoDateEvaluated() const;
  t_zel_bool isQuiet() const;
  t_zel_bool isSynchro() const;
  t_expression dataTypeStr() const;
  t_expression dateStr() const;
  t_expression dpId() const;
  t_expression whereClauseStr() const;
  t_expression fileListNameStr() const;
  t_expression completeOutpathStr() const;
  t_expression toDateStr() const;
  t_expression fromDateStr() const;
  t_dc_mode mode() const;

 private:
  // Initialised here because the constructor is defaulted; without these the flags would start
  // with undefined contents.
  t_zel_bool _isdataTypeEvaluated = false;
  t_zel_bool _isdateEvaluated = false;
  t_zel_bool _ismodeEvaluated = false;
  t_zel_bool _isdpIdEvaluated = false;
  t_zel_bool _iswhereClauseEvaluated = false;
  t_zel_bool _isfileListNameEvaluated = false;
  t_zel_bool _iscompleteOutpathEvaluated = false;
  t_zel_bool _isfromDateEvaluated = false;
  t_zel_bool _istoDateEvaluated = false;
  t_zel_bool _isQuiet = false;
  t_zel_bool _isSynchro = false;
  t_expression _dataTypeStr;
  t_expression _dateStr;
  // The starting mode differs from APP_DC_MODE_ALL, so an unset mode is not taken for a request
  // for all files.
  t_dc_mode _mode = APP_DC_NO_MODE;
  t_expression _dpIdStr;
  t_expression _whereClauseStr;
  t_expression _fileListNameStr;
  t_expression _completeOutpathStr;
  t_expression _toDateStr;
  t_expression _fromDateStr;
};
