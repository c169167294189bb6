// Date and time texts of the control-software library.
#pragma once

#include <cstddef>

#include "vrmERROR.h"
#include "vrmTypes.h"

// Writes the current UTC date and time as "YYYY-MM-DDThh:mm:ss" followed, for a
// precision of 1 to 6, by a dot and that many digits of the second into dayTime (size
// bytes). vrmFAILURE, with an error added to error (when given), for a precision
// outside 0..6, a buffer too small or a clock that cannot be read.
vrmCOMPL_STAT vrmGenDayTimPrec(char* dayTime, size_t size, int precision, vrmERROR* error);
