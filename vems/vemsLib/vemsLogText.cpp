/*
 * Cuts text at the bound, looking one byte further to tell an exact fit from overflow.
 */
#include "vemsLogText.h"

#include <cstring>

std::string vemsLogText(const char* text, size_t bound) {
  if (text == nullptr) return "";
  const size_t length = ::strnlen(text, bound + 1);
  if (length <= bound) return std::string(text, length);
  return std::string(text, bound) + "...(" + std::to_string(std::strlen(text)) + " bytes)";
}
