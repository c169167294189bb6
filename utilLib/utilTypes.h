// Basic types of the FITS utility library.
#pragma once

#include "vrmTypes.h"

// Completion status of the util classes; the values are those of the control-software
// library's vrmCOMPL_STAT.
enum utilSTAT { FAILURE = 1, SUCCESS = 2 };

// A truth value: 0 false, anything else true.
typedef unsigned char utilLOGICAL;

inline utilSTAT utilStat(vrmCOMPL_STAT status) { return status == vrmSUCCESS ? SUCCESS : FAILURE; }
