#include "utilStringMatch.h"

#include <regex.h>

#include "vrmERROR.h"
#include "vrmString.h"

utilSTAT utilSplit(const char* separators, const char* stringPtr, const int maxNoOfSubStr,
                   vrmKEYW_LINE* subStrings, int* noOfSubStr) {
  vrmERROR error;
  int count = 0;
  if (vrmSplit(separators, stringPtr, maxNoOfSubStr, subStrings, &count, &error) != vrmSUCCESS)
    return FAILURE;
  *noOfSubStr = count;
  return SUCCESS;
}

int utilRegExp(const char* regExp, const char* string) {
  if (regExp == nullptr || string == nullptr) return 0;
  regex_t compiled;
  if (regcomp(&compiled, regExp, REG_NOSUB) != 0) return 0;
  int result = regexec(&compiled, string, 0, nullptr, 0) == 0 ? 1 : 0;
  regfree(&compiled);
  return result;
}
