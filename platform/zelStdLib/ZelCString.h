// The string class of libZelStd: a sequence of characters with its own length, so
// that it may hold zero characters; data() is always zero-terminated.
//
// Positions are 0-based; searches answer npos when nothing is found. The storage is
// never shared between two strings, so the non-const iterators change this string
// only.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

class ZelCString {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  ZelCString() = default;
  ZelCString(const char* text);                  // NOLINT: converts like a text; null is empty
  ZelCString(const char* chars, size_t length);  // exactly length characters
  ZelCString(const std::string& text);           // NOLINT

  ZelCString& operator=(const char* text);

  size_t length() const { return text_.size(); }
  // True for the empty string.
  bool isNull() const { return text_.empty(); }
  const char* data() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

  // Checked access: ZelStd::IndexError outside 0..length()-1.
  char operator[](size_t index) const;
  char& operator[](size_t index);

  char* begin() { return &text_[0]; }
  char* end() { return &text_[0] + text_.size(); }
  const char* begin() const { return text_.data(); }
  const char* end() const { return text_.data() + text_.size(); }

  ZelCString& operator+=(const char* text);
  ZelCString& operator+=(const ZelCString& text);
  ZelCString& operator+=(char c);
  ZelCString& append(const char* chars, size_t length);
  ZelCString& prepend(const char* text);
  // Inserts text before position pos (pos may be length()).
  ZelCString& insert(size_t pos, const char* text);
  // Replaces the n characters from pos (fewer at the end) by a zero-terminated text.
  ZelCString& replace(size_t pos, size_t n, const char* text);
  // Removes everything from pos on / n characters from pos.
  ZelCString& remove(size_t pos);
  ZelCString& remove(size_t pos, size_t n);

  // Copy of n characters from start (fewer at the end); empty when start is past the end.
  ZelCString operator()(size_t start, size_t n) const;

  size_t first(char c) const;
  size_t last(char c) const;
  size_t index(const char* pattern, size_t start = 0) const;
  size_t index(const ZelCString& pattern, size_t start = 0) const;
  bool contains(const char* pattern) const { return index(pattern) != npos; }

  int compareTo(const ZelCString& other) const;

 private:
  // pos beyond the end is a programming error: ZelStd::IndexError.
  void checkPosition(size_t pos) const;

  std::string text_;
};

ZelCString operator+(const ZelCString& a, const ZelCString& b);
ZelCString operator+(const ZelCString& a, const char* b);
ZelCString operator+(const char* a, const ZelCString& b);

bool operator==(const ZelCString& a, const ZelCString& b);
bool operator==(const ZelCString& a, const char* b);
bool operator==(const char* a, const ZelCString& b);
bool operator!=(const ZelCString& a, const ZelCString& b);
bool operator!=(const ZelCString& a, const char* b);
bool operator!=(const char* a, const ZelCString& b);
bool operator<(const ZelCString& a, const ZelCString& b);

std::ostream& operator<<(std::ostream& out, const ZelCString& text);
// Reads one word delimited by white space, as for std::string.
std::istream& operator>>(std::istream& in, ZelCString& text);
