#include "ZelCSubString.h"

#include <cstring>

ZelCSubString::ZelCSubString()
    : null(true), parentString(nullptr), startIndex(0), subStringLength(0) {}

ZelCSubString::ZelCSubString(const ZelCString& parent, size_t index, size_t length)
    : null(false),
      // A view writes through to the string it was made from, as the string class's
      // own views do; the tokenizer hands out views of a string it owns.
      parentString(const_cast<ZelCString*>(&parent)),
      startIndex(index < parent.length() ? index : parent.length()),
      subStringLength(0) {
  size_t room = parent.length() - startIndex;
  subStringLength = length < room ? length : room;
}

ZelCSubString& ZelCSubString::operator=(const char* sourceString) {
  if (null) return *this;
  const char* text = sourceString ? sourceString : "";
  parentString->replace(startIndex, subStringLength, text);
  subStringLength = std::strlen(text);
  return *this;
}

ZelCSubString::operator ZelCString() const {
  if (null) return ZelCString();
  return ZelCString(parentString->data() + startIndex, subStringLength);
}

char* ZelCSubString::begin() const { return null ? nullptr : parentString->begin() + startIndex; }

char* ZelCSubString::end() const {
  return null ? nullptr : parentString->begin() + startIndex + subStringLength;
}
