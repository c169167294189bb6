/*
 * Holds patterns paired with a class and reports a match as soon as one pair fits both name and
 * class, so adding pairs can only widen the filter.
 */
#include "ovrmKEYW_FILTER.h"

#include <fnmatch.h>

#include <cstring>

ovrmKEYW_FILTER::ovrmKEYW_FILTER(const char*, const char*, const char*) {}

vrmCOMPL_STAT ovrmKEYW_FILTER::AddFilter(const char* pattern, const char* keywClass) {
  if (pattern == nullptr || *pattern == '\0') return vrmFAILURE;
  patterns_.emplace_back(pattern, keywClass ? keywClass : vrmANY_CLASS);
  return vrmSUCCESS;
}

bool ovrmKEYW_FILTER::Match(const char* name, const char* keywClass) const {
  if (name == nullptr) return false;
  for (const auto& filter : patterns_) {
    if (fnmatch(filter.first.c_str(), name, 0) != 0) continue;
    // A null class counts as empty, which pairs for vrmANY_CLASS still accept.
    if (filter.second == vrmANY_CLASS || filter.second == (keywClass ? keywClass : "")) return true;
  }
  return false;
}
