#include "ZelNumConvert.h"

#include <cstdio>
#include <string>

ZelCString ZelNumConvert::asString(int value) { return ZelCString(std::to_string(value)); }

ZelCString ZelNumConvert::asString(long value) { return ZelCString(std::to_string(value)); }

ZelCString ZelNumConvert::asString(double value, int precision, bool fixed) {
  if (precision < 0) precision = 6;
  const char* format = fixed ? "%.*f" : "%.*g";
  int n = std::snprintf(nullptr, 0, format, precision, value);
  if (n < 0) return ZelCString();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, precision, value);
  text.resize(static_cast<size_t>(n));
  return ZelCString(text);
}
