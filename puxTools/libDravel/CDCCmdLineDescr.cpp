/*
 * Stores the values of one command line together with flags that say which were given. Each value
 * has overloads of one name: with an argument it records the value and raises the flag, without
 * one it reads the value back. Reading does not consult the flag, so callers ask the matching
 * is...Evaluated() first, as an unset text and one set to empty look the same. Nothing is checked
 * or converted here.
 */
#include "CDCCmdLineDescr.h"

// The starting state comes from the initialisers in the class: flags down, texts empty and the
// mode APP_DC_NO_MODE.
CDCCmdLineDescr::CDCCmdLineDescr() = default;
// Copies member by member, so values and flags stay in step and later changes to one object do not
// show in the other.
CDCCmdLineDescr::CDCCmdLineDescr(const CDCCmdLineDescr&) = default;
CDCCmdLineDescr::~CDCCmdLineDescr() = default;

// An empty text raises the flag too: the flag records the call, not the content.
void CDCCmdLineDescr::dataTypeStr(const t_expression& value) {
  _dataTypeStr = value;
  _isdataTypeEvaluated = true;
}

void CDCCmdLineDescr::dateStr(const t_expression& value) {
  _dateStr = value;
  _isdateEvaluated = true;
}

void CDCCmdLineDescr::dpId(const t_expression& value) {
  _dpIdStr = value;
  _isdpIdEvaluated = true;
}

void CDCCmdLineDescr::whereClauseStr(const t_expression& value) {
  _whereClauseStr = value;
  _iswhereClauseEvaluated = true;
}

void CDCCmdLineDescr::fileListNameStr(const t_expression& value) {
  _fileListNameStr = value;
  _isfileListNameEvaluated = true;
}

void CDCCmdLineDescr::completeOutpathStr(const t_expression& value) {
  _completeOutpathStr = value;
  _iscompleteOutpathEvaluated = true;
}

// The two ends of the window are recorded independently; their order is not compared.
void CDCCmdLineDescr::toDateStr(const t_expression& value) {
  _toDateStr = value;
  _istoDateEvaluated = true;
}

void CDCCmdLineDescr::fromDateStr(const t_expression& value) {
  _fromDateStr = value;
  _isfromDateEvaluated = true;
}

// Passing APP_DC_NO_MODE also raises the flag, so the flag and the mode value are separate
// questions.
void CDCCmdLineDescr::mode(const t_dc_mode& value) {
  _mode = value;
  _ismodeEvaluated = true;
}

// Lowering a flag hides a value without erasing it: after dataTypeStr("h") and
// dataTypeEvaluated(false), dataTypeStr() still gives "h". The next call of the value setter
// raises the flag again.
void CDCCmdLineDescr::dataTypeEvaluated(t_zel_bool on) { _isdataTypeEvaluated = on; }
void CDCCmdLineDescr::dateEvaluated(t_zel_bool on) { _isdateEvaluated = on; }
void CDCCmdLineDescr::modeEvaluated(t_zel_bool on) { _ismodeEvaluated = on; }
void CDCCmdLineDescr::dpIdEvaluated(t_zel_bool on) { _isdpIdEvaluated = on; }
void CDCCmdLineDescr::whereClauseEvaluated(t_zel_bool on) { _iswhereClauseEvaluated = on; }
void CDCCmdLineDescr::fileListNameEvaluated(t_zel_bool on) { _isfileListNameEvaluated = on; }
void CDCCmdLineDescr::completeOutpathEvaluated(t_zel_bool on) { _iscompleteOutpathEvaluated = on; }
void CDCCmdLineDescr::fromDateEvaluated(t_zel_bool on) { _isfromDateEvaluated = on; }
void CDCCmdLineDescr::toDateEvaluated(t_zel_bool on) { _istoDateEvaluated = on; }
// Quiet and synchro have no value beside them: the flag itself is the setting, and the overload
// without an argument reads it.
void CDCCmdLineDescr::isQuiet(t_zel_bool on) { _isQuiet = on; }
void CDCCmdLineDescr::isSynchro(t_zel_bool on) { _isSynchro = on; }

t_zel_bool CDCCmdLineDescr::isdataTypeEvaluated() const { return _isdataTypeEvaluated; }
t_zel_bool CDCCmdLineDescr::isdateEvaluated() const { return _isdateEvaluated; }
t_zel_bool CDCCmdLineDescr::ismodeEvaluated() const { return _ismodeEvaluated; }
t_zel_bool CDCCmdLineDescr::isdpIdEvaluated() const { return _isdpIdEvaluated; }
t_zel_bool CDCCmdLineDescr::iswhereClauseEvaluated() const { return _iswhereClauseEvaluated; }
t_zel_bool CDCCmdLineDescr::isfileListNameEvaluated() const { return _isfileListNameEvaluated; }
t_zel_bool CDCCmdLineDescr::iscompleteOutpathEvaluated() const {
  return _iscompleteOutpathEvaluated;
}
t_zel_bool CDCCmdLineDescr::isfromDateEvaluated() const { return _isfromDateEvaluated; }
t_zel_bool CDCCmdLineDescr::istoDateEvaluated() const { return _istoDateEvaluated; }
t_zel_bool CDCCmdLineDescr::isQuiet() const { return _isQuiet; }
t_zel_bool CDCCmdLineDescr::isSynchro() const { return _isSynchro; }
// Texts are returned as copies, so changing the result leaves the stored value alone.
t_expression CDCCmdLineDescr::dataTypeStr() const { return _dataTypeStr; }
t_expression CDCCmdLineDescr::dateStr() const { return _dateStr; }
t_expression CDCCmdLineDescr::dpId() const { return _dpIdStr; }
t_expression CDCCmdLineDescr::whereClauseStr() const { return _whereClauseStr; }
t_expression CDCCmdLineDescr::fileListNameStr() const { return _fileListNameStr; }
t_expression CDCCmdLineDescr::completeOutpathStr() const { return _completeOutpathStr; }
t_expression CDCCmdLineDescr::toDateStr() const { return _toDateStr; }
t_expression CDCCmdLineDescr::fromDateStr() const { return _fromDateStr; }
t_dc_mode CDCCmdLineDescr::mode() const { return _mode; }
