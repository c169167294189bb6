/*
 * Walks through a private copy of the text, with masterTokenIndex marking where the next search
 * starts. Each token is copied into currentTokenParent, and the returned view points there.
 */
#include "ZelCTokenizer.h"

#include <cstring>

namespace {

// The zero is tested on its own so that it separates tokens even when delimiters is null.
bool isDelimiter(char c, const char* delimiters) {
  return c == '\0' || (delimiters != nullptr && std::strchr(delimiters, c) != nullptr);
}

}  // namespace

ZelCTokenizer::ZelCTokenizer(const ZelCString& text)
    : masterTokenString(text.data(), text.length()), masterTokenIndex(0) {}

ZelCSubString ZelCTokenizer::operator()() { return (*this)(" \t\n"); }

ZelCSubString ZelCTokenizer::operator()(const char* delimiters) {
  const size_t size = masterTokenString.size();
  size_t start = masterTokenIndex;
  while (start < size && isDelimiter(masterTokenString[start], delimiters)) ++start;
  if (start >= size) {
    masterTokenIndex = size;
    return ZelCSubString();
  }
  size_t stop = start;
  while (stop < size && !isDelimiter(masterTokenString[stop], delimiters)) ++stop;
  currentTokenParent = ZelCString(masterTokenString.data() + start, stop - start);
  // For "ab  cd" the index becomes 2, and the next call skips both blanks.
  masterTokenIndex = stop;
  return ZelCSubString(currentTokenParent, 0, currentTokenParent.length());
}
