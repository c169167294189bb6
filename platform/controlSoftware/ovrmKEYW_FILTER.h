// A keyword filter of the control-software library: name patterns (shell patterns,
// fnmatch), each for one keyword class or for any class.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vrmTypes.h"

// The class of AddFilter that matches keywords of every class.
constexpr const char* vrmANY_CLASS = "*";

class ovrmKEYW_FILTER {
 public:
  // The three texts (a filter file, a class and a context of the library's real
  // filter) are accepted for the signature; a null filter matches nothing until a
  // pattern is added.
  ovrmKEYW_FILTER(const char* filterFile = nullptr, const char* keywClass = nullptr,
                  const char* context = nullptr);

  // vrmFAILURE for a null or empty pattern.
  vrmCOMPL_STAT AddFilter(const char* pattern, const char* keywClass);
  // True when one of the patterns matches the name and its class matches keywClass.
  bool Match(const char* name, const char* keywClass = "") const;
  int NoOfFilters() const { return static_cast<int>(patterns_.size()); }

 private:
  std::vector<std::pair<std::string, std::string>> patterns_;
};
