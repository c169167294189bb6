// Cuts a text into tokens separated by runs of delimiter characters. A zero character
// inside the text always separates tokens. The view each call returns stays valid
// until the next call on the same tokenizer.
#pragma once

#include <cstddef>
#include <string>

#include "ZelCString.h"
#include "ZelCSubString.h"

class ZelCTokenizer {
 public:
  explicit ZelCTokenizer(const ZelCString& text);
  ZelCTokenizer(const ZelCTokenizer&) = delete;
  ZelCTokenizer& operator=(const ZelCTokenizer&) = delete;

  // The next token, or the null view when there is none (and on every later call).
  ZelCSubString operator()(const char* delimiters);
  // The same with blank, tab and line end as delimiters.
  ZelCSubString operator()();

 private:
  std::string masterTokenString;
  size_t masterTokenIndex;
  ZelCString currentTokenParent;
};
