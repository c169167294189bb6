// Splitting of texts and regular-expression matching.
#pragma once

#include "utilTypes.h"
#include "vrmTypes.h"

// Splits stringPtr at the separator characters into at most maxNoOfSubStr lines
// (vrmSplit). SUCCESS with the count in noOfSubStr; FAILURE, the count untouched,
// when the text does not split into that many lines of 255 characters.
utilSTAT utilSplit(const char* separators, const char* stringPtr, const int maxNoOfSubStr,
                   vrmKEYW_LINE* subStrings, int* noOfSubStr);

// 1 when string matches the POSIX basic regular expression regExp anywhere; 0 when it
// does not, or when the expression does not compile.
int utilRegExp(const char* regExp, const char* string);
