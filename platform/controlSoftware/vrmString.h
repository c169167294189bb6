// String routines of the control-software library.
#pragma once

#include "vrmERROR.h"
#include "vrmTypes.h"

// A heap copy of the text that free() releases; null for a null text or when memory
// runs out.
char* vrmStrDup(const char* string);

// Removes every character of set from both ends of string, in place; returns string.
// A null string or set leaves everything as it is.
char* vrmTrimString(char* string, const char* set);

// Splits string at every one of the separator characters into subStrings, in order;
// empty pieces are kept ("a,,b" gives three), an empty string gives none. On success
// the count is stored in noOfSubStr. vrmFAILURE, with an error added to error (when
// given) and the count untouched, for null arguments, for more than maxNoOfSubStr
// pieces, and for a piece that does not fit into a line (255 characters).
vrmCOMPL_STAT vrmSplit(const char* separators, const char* string, int maxNoOfSubStr,
                       vrmKEYW_LINE* subStrings, int* noOfSubStr, vrmERROR* error);

// Reads the field that starts at or after *position in string (fields are separated by
// blanks and tabs) into field (at most maxLength characters and the zero) and moves
// *position past it. vrmFAILURE, with an error added to error (when given), for null
// arguments, when no field is left, or for a field longer than maxLength.
vrmCOMPL_STAT vrmGetNextField(const char* string, int maxLength, char* field, int* position,
                              vrmERROR* error);
