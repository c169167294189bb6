// The parsed options of the FITS header query tool; filled by its main program.
#pragma once

#include <cstdint>

#include "FITSQueryTypes.h"

// The fixed int32_t base keeps size and signedness the same on every compiler, so -1 stays
// distinct from the formats 0 to 2.
enum t_out_format : int32_t {
  APPLI_NO_FORMAT = -1,
  APP_ASCII_FORMAT = 0,
  APP_XML_FORMAT = 1,
  APP_HTML_FORMAT = 2
};

// Holds its own copies of the strings, so the arguments passed to the constructor need not outlive
// it.
class CParseOptionsParam {
 public:
  CParseOptionsParam(const t_command_line_argument& rfitsFileDirStr,
                     const t_command_line_argument& rconFilePathStr,
                     const t_command_line_argument& rselectClauseStr,
                     const t_command_line_argument& rwhereClauseStr,
                     const t_command_line_argument& routFilePathStr,
                     const t_out_format& rselectedOutFormat, const t_zel_bool& risNoHeadersSetUp);

  t_command_line_argument fitsFileDirStr() const;
  t_command_line_argument conFilePathStr() const;
  t_command_line_argument selectClauseStr() const;
  t_command_line_argument whereClauseStr() const;
  t_command_line_argument outFilePathStr() const;
  t_out_format selectedOutFormat() const;
  t_zel_bool isNoHeadersSetUp() const;

  // Changes what later calls of the getter return, and needs a non-const object. The other options
  // have no such setter.
  void whereClauseStr(const t_command_line_argument& rwhereClause);

 private:
  t_command_line_argument _fitsFileDirStr;
  t_command_line_argument _conFilePathStr;
  t_command_line_argument _selectClauseStr;
  t_command_line_argument _whereClauseStr;
  t_command_line_argument _outFilePathStr;
  t_out_format _selectedOutFormat;
  t_zel_bool _isNoHeadersSetUp;
};
