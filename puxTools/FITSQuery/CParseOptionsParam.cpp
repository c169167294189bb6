/*
 * Keeps the tool's options as they were passed in, with no check of paths, clauses or format. The
 * constructor sets every field, the getters hand out copies, and the where clause alone can be
 * replaced later.
 */
#include "CParseOptionsParam.h"

// The first five parameters share one string type, so the compiler cannot catch a swap: the order
// is directory, configuration, select, where, output.
CParseOptionsParam::CParseOptionsParam(const t_command_line_argument& rfitsFileDirStr,
                                       const t_command_line_argument& rconFilePathStr,
                                       const t_command_line_argument& rselectClauseStr,
                                       const t_command_line_argument& rwhereClauseStr,
                                       const t_command_line_argument& routFilePathStr,
                                       const t_out_format& rselectedOutFormat,
                                       const t_zel_bool& risNoHeadersSetUp)
    : _fitsFileDirStr(rfitsFileDirStr),
      _conFilePathStr(rconFilePathStr),
      _selectClauseStr(rselectClauseStr),
      _whereClauseStr(rwhereClauseStr),
      _outFilePathStr(routFilePathStr),
      _selectedOutFormat(rselectedOutFormat),
      _isNoHeadersSetUp(risNoHeadersSetUp) {}

t_command_line_argument CParseOptionsParam::fitsFileDirStr() const { return _fitsFileDirStr; }
t_command_line_argument CParseOptionsParam::conFilePathStr() const { return _conFilePathStr; }
t_command_line_argument CParseOptionsParam::selectClauseStr() const { return _selectClauseStr; }
t_command_line_argument CParseOptionsParam::whereClauseStr() const { return _whereClauseStr; }
t_command_line_argument CParseOptionsParam::outFilePathStr() const { return _outFilePathStr; }
t_out_format CParseOptionsParam::selectedOutFormat() const { return _selectedOutFormat; }
t_zel_bool CParseOptionsParam::isNoHeadersSetUp() const { return _isNoHeadersSetUp; }

// Shares the getter's name and is told apart by its argument. Copies returned earlier keep the old
// clause.
void CParseOptionsParam::whereClauseStr(const t_command_line_argument& rwhereClause) {
  _whereClauseStr = rwhereClause;
}
