/*
 * Wraps one std::string, so lengths and positions count characters and zero characters are kept.
 * Null text is taken as empty by constructors, assignment, replacement and comparison, while the
 * appending and inserting calls leave the string as it was. Editing calls pass through
 * checkPosition, which accepts the end, whereas operator[] goes through ZelStd::checkIndex, which
 * does not. Edits return *this so that they can be chained, and the operators outside the class
 * build on these members.
 */
#include "ZelCString.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "ZelStd.h"

ZelCString::ZelCString(const char* text) : text_(text ? text : "") {}

// Exactly length characters are read, zeros included, so chars must point to at least that many. A
// null chars gives the empty string whatever the length.
ZelCString::ZelCString(const char* chars, size_t length)
    : text_(chars ? std::string(chars, length) : std::string()) {}

ZelCString::ZelCString(const std::string& text) : text_(text) {}

ZelCString& ZelCString::operator=(const char* text) {
  text_ = text ? text : "";
  return *this;
}

char ZelCString::operator[](size_t index) const {
  ZelStd::checkIndex(index, text_.size());
  return text_[index];
}

char& ZelCString::operator[](size_t index) {
  ZelStd::checkIndex(index, text_.size());
  return text_[index];
}

ZelCString& ZelCString::operator+=(const char* text) {
  if (text) text_ += text;
  return *this;
}

ZelCString& ZelCString::operator+=(const ZelCString& text) {
  text_ += text.text_;
  return *this;
}

ZelCString& ZelCString::operator+=(char c) {
  text_ += c;
  return *this;
}

ZelCString& ZelCString::append(const char* chars, size_t length) {
  if (chars) text_.append(chars, length);
  return *this;
}

ZelCString& ZelCString::prepend(const char* text) { return insert(0, text); }

// The position is tested before the text, so a position past the end throws even when text is null
// and nothing would be inserted.
ZelCString& ZelCString::insert(size_t pos, const char* text) {
  checkPosition(pos);
  if (text) text_.insert(pos, text);
  return *this;
}

// A null text deletes the range. The count n is clipped at the end: on "abc", replace(1, 9, "x")
// gives "ax".
ZelCString& ZelCString::replace(size_t pos, size_t n, const char* text) {
  checkPosition(pos);
  text_.replace(pos, n, text ? text : "");
  return *this;
}

ZelCString& ZelCString::remove(size_t pos) {
  checkPosition(pos);
  text_.erase(pos);
  return *this;
}

ZelCString& ZelCString::remove(size_t pos, size_t n) {
  checkPosition(pos);
  text_.erase(pos, n);
  return *this;
}

ZelCString ZelCString::operator()(size_t start, size_t n) const {
  // Without this test substr would throw for a start past the end; here such a start just yields
  // an empty string.
  if (start >= text_.size()) return ZelCString();
  return ZelCString(text_.substr(start, n));
}

size_t ZelCString::first(char c) const {
  size_t pos = text_.find(c);
  return pos == std::string::npos ? npos : pos;
}

size_t ZelCString::last(char c) const {
  size_t pos = text_.rfind(c);
  return pos == std::string::npos ? npos : pos;
}

size_t ZelCString::index(const char* pattern, size_t start) const {
  // A null pattern is never found, unlike an empty one, which matches at start as long as start is
  // not past the end.
  if (pattern == nullptr) return npos;
  size_t pos = text_.find(pattern, start);
  return pos == std::string::npos ? npos : pos;
}

size_t ZelCString::index(const ZelCString& pattern, size_t start) const {
  size_t pos = text_.find(pattern.text_, start);
  return pos == std::string::npos ? npos : pos;
}

// Only the sign of the result has a meaning. A string that is a prefix of the other sorts first.
int ZelCString::compareTo(const ZelCString& other) const { return text_.compare(other.text_); }

void ZelCString::checkPosition(size_t pos) const {
  // pos equal to the length passes, which lets insert work at the end and remove do nothing there.
  if (pos > text_.size()) throw ZelStd::IndexError(pos, text_.size());
}

ZelCString operator+(const ZelCString& a, const ZelCString& b) {
  ZelCString sum(a);
  sum += b;
  return sum;
}

ZelCString operator+(const ZelCString& a, const char* b) {
  ZelCString sum(a);
  sum += b;
  return sum;
}

ZelCString operator+(const char* a, const ZelCString& b) {
  ZelCString sum(a);
  sum += b;
  return sum;
}

bool operator==(const ZelCString& a, const ZelCString& b) { return a.str() == b.str(); }
// The C text ends at its first zero, so a string holding an embedded zero equals no text passed
// this way.
bool operator==(const ZelCString& a, const char* b) { return a.str() == (b ? b : ""); }
bool operator==(const char* a, const ZelCString& b) { return b == a; }
bool operator!=(const ZelCString& a, const ZelCString& b) { return !(a == b); }
bool operator!=(const ZelCString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const ZelCString& b) { return !(b == a); }
bool operator<(const ZelCString& a, const ZelCString& b) { return a.compareTo(b) < 0; }

std::ostream& operator<<(std::ostream& out, const ZelCString& text) {
  // Writing by length keeps embedded zeros; inserting data() would stop at the first one.
  return out.write(text.data(), static_cast<std::streamsize>(text.length()));
}

std::istream& operator>>(std::istream& in, ZelCString& text) {
  std::string word;
  in >> word;
  // The assignment runs even if no word could be read, and text is then empty.
  text = ZelCString(word);
  return in;
}
