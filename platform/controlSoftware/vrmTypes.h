// Basic types of the control-software libraries.
#pragma once

// Completion status of the library's operations.
enum vrmCOMPL_STAT { vrmFAILURE = 1, vrmSUCCESS = 2 };

// Type of a parameter or keyword value.
enum vrmPAR_TYPE { vrmSTRING = 1, vrmLOGICAL = 2, vrmINTEGER = 3, vrmDOUBLE = 4, vrmUNKNOWN = 5 };

// Size of the library's fixed texts: names, keyword lines, values (with the zero).
constexpr int vrmTEXT_SIZE = 256;

// One line of a split text.
typedef char vrmKEYW_LINE[vrmTEXT_SIZE];
