/*
 * Turns numbers into ZelCString, integers through std::to_string and doubles through one
 * printf-style helper that both double overloads share.
 */
#include "ZelNumConvert.h"

#include <cstdio>
#include <string>

ZelCString ZelNumConvert::asString(int value) { return ZelCString(std::to_string(value)); }

ZelCString ZelNumConvert::asString(long value) { return ZelCString(std::to_string(value)); }

namespace {

ZelCString formatDouble(const char* format, double value, int precision) {
  // The first call only measures; the second writes into a buffer with one extra character for the
  // terminating zero, which resize then drops. For 0.5 with precision 2, n is 4.
  int n = std::snprintf(nullptr, 0, format, precision, value);
  if (n < 0) return ZelCString();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, precision, value);
  text.resize(static_cast<size_t>(n));
  return ZelCString(text);
}

}  // namespace

ZelCString ZelNumConvert::asString(double value) { return formatDouble("%.*g", value, 6); }

ZelCString ZelNumConvert::asString(double value, int precision, bool /*fixed*/) {
  return formatDouble("%.*f", value, precision < 0 ? 6 : precision);
}
