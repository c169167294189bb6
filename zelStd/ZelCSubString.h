// A view of a range of characters inside a ZelCString; the view does not own the
// string, which must outlive it. The null view marks the end of a tokenizer's tokens.
#pragma once

#include <cstddef>

#include "ZelCString.h"
#include "ZelStdTypes.h"

class ZelCSubString {
 public:
  ZelCSubString(const ZelCSubString&) = default;

  ZelBoolean isNull() const { return null; }
  size_t length() const { return subStringLength; }

  // Replaces the viewed characters of the parent by sourceString (null counts as
  // empty); the view then covers the new text. Does nothing on the null view.
  ZelCSubString& operator=(const char* sourceString);

  // A copy of the viewed characters; empty for the null view.
  operator ZelCString() const;  // NOLINT: a view reads as the text it shows

 private:
  friend class ZelCString;
  friend class ZelCTokenizer;
  friend struct ZelCSubStringAccess;  // lets the unit tests build views

  ZelCSubString();
  // A view of length characters from index, cut to the parent's end.
  ZelCSubString(const ZelCString& parent, size_t index, size_t length);
  ZelCSubString& operator=(const ZelCSubString&) = default;

  char* begin() const;
  char* end() const;

  bool null;
  ZelCString* parentString;
  size_t startIndex;
  size_t subStringLength;
};
