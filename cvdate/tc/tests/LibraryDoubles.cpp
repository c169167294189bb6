#include "LibraryDoubles.h"

#include <cstdlib>
#include <cstring>

#include "tcExtern.h"

namespace libraryDoubles {

// Returned by reference, so callers see later additions and reset() clears the same list.
std::vector<std::string> &reports() {
  static std::vector<std::string> r;
  return r;
}

std::vector<std::pair<std::string, long>> &picCalls() {
  static std::vector<std::pair<std::string, long>> c;
  return c;
}

void reset() {
  reports().clear();
  picCalls().clear();
}

}  // namespace libraryDoubles

namespace {

// Each class is its own bit so that a mask can combine them; 4 and 8 must equal CLASS_DIGIT and
// CLASS_BLANK in the parsers. Bytes not set here stay 0 and belong to no class.
unsigned char *classTable() {
  static unsigned char t[256];
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 2;
  for (int c = '0'; c <= '9'; ++c) t[c] = 4;
  for (const char *b = " \t\n\v\f\r"; *b; ++b) t[static_cast<unsigned char>(*b)] = 8;
  for (const char *p = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"; *p; ++p)
    t[static_cast<unsigned char>(*p)] = 16;
  return t;
}

}  // namespace

extern "C" {

unsigned char main_ascii[256];
// The variable exists only for its initialiser, whose comma expression does the copy and then
// yields true.
static const bool tableReady = (std::memcpy(main_ascii, classTable(), 256), true);

int oscspan(const unsigned char *text, int length, unsigned char mask, const unsigned char *table) {
  int n = 0;
  while (n < length && (table[text[n]] & mask)) ++n;
  return n;
}

int oscskip(const unsigned char *text, int length, int ch) {
  int n = 0;
  while (n < length && text[n] == ch) ++n;
  return n;
}

int oscfill(char *buffer, int length, int ch) {
  std::memset(buffer, ch, static_cast<size_t>(length));
  return length;
}

int osccomp(const char *a, const char *b, int n) {
  return std::memcmp(a, b, static_cast<size_t>(n));
}

int oscopy(char *dest, const char *src, int n) {
  std::memmove(dest, src, static_cast<size_t>(n));
  return n;
}

int oscopuc(char *dest, const char *src, int n, int stop) {
  int i = 0;
  // The cast keeps bytes above 127 comparable with a non-negative stop where char is signed.
  for (; i < n && static_cast<unsigned char>(src[i]) != stop; ++i) dest[i] = src[i];
  return i;
}

char *osmmexp(char *buf, int size) {
  return static_cast<char *>(std::realloc(buf, static_cast<size_t>(size)));
}

int eh_put1(const char *text) {
  libraryDoubles::reports().emplace_back(text);
  return 0;
}

int eh_ed_str2(const char *prefix, const char *text, int length) {
  libraryDoubles::reports().push_back(std::string(prefix) +
                                      std::string(text, static_cast<size_t>(length)));
  return 0;
}

int pm_enter(int, const char *) { return 0; }
// Passes the value through because callers such as ed_tab return this result as their own.
int pm_iexit(int, int value) { return value; }

// Digit and sign positions take the value's digits, right-aligned and
// zero-padded; an escape pair gives its second character.
int ed_pic(char *dest, const char *pic, long n) {
  // The value is recorded with its sign, although the text below shows only the magnitude.
  libraryDoubles::picCalls().emplace_back(pic, n);
  std::string out;
  std::vector<size_t> slots;
  for (const char *p = pic; *p; ++p) {
    if (*p == '\\' && p[1]) {
      out += *++p;
    } else if ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-') {
      slots.push_back(out.size());
      out += '0';
    } else {
      out += *p;
    }
  }
  // Digits fill the slots from the right: 124 in "9999" sets 4, 2, 1 and leaves the first 0.
  // Digits beyond the slots are dropped.
  unsigned long v = static_cast<unsigned long>(n < 0 ? -n : n);
  for (auto it = slots.rbegin(); it != slots.rend() && v; ++it, v /= 10)
    out[*it] = static_cast<char>('0' + v % 10);
  // No terminator is written; the caller has to add it.
  std::memcpy(dest, out.data(), out.size());
  return static_cast<int>(out.size());
}

}  // extern "C"
