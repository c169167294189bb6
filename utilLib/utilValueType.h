// Type names, type detection of value texts, and text to logical.
#pragma once

#include "utilTypes.h"
#include "vrmTypes.h"

// "string", "logical", "integer", "double" for the types 1 to 4; "unknown" otherwise.
const char* utilVrmType2Str(vrmPAR_TYPE type);

// The type a value text reads as, blanks and tabs at its ends not counting: empty
// text a string; exactly T or F logical; the canonical decimal form of an int (12,
// -3; not 012, +5 or 1 2) an integer; a text that the standard string-to-double
// conversion reads whole (1.5, 012, 1e3) a double; anything else a string.
vrmPAR_TYPE utilDetermineType(const char* value);

// The truth of a text, blanks, tabs and line ends at its ends not counting: a text
// beginning with T is true and one beginning with F false; an integer text is true
// when not 0, a double text when not 0.0 (NaN counts as true); anything else false.
utilLOGICAL utilStr2Logical(const char* str);
