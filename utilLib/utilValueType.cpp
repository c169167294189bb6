#include "utilValueType.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vrmString.h"

namespace {

// Texts of any length are examined whole; a copy on the heap replaces the fixed
// buffer that would cut or overrun them.
std::string trimmed(const char* text, const char* set) {
  std::string copy = text ? text : "";
  vrmTrimString(&copy[0], set);
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

// True when the text is exactly what printing its int value with "%d" gives: what
// reading with "%d" and printing again would test, without the undefined behaviour of
// "%d" on numbers beyond the range of int.
bool isCanonicalInt(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  char printed[32];
  std::snprintf(printed, sizeof printed, "%d", static_cast<int>(value));
  return text == printed;
}

}  // namespace

const char* utilVrmType2Str(vrmPAR_TYPE type) {
  switch (type) {
    case vrmSTRING:
      return "string";
    case vrmLOGICAL:
      return "logical";
    case vrmINTEGER:
      return "integer";
    case vrmDOUBLE:
      return "double";
    default:
      return "unknown";
  }
}

vrmPAR_TYPE utilDetermineType(const char* value) {
  const std::string text = trimmed(value, " \t");
  if (text.empty()) return vrmSTRING;
  if (text == "T" || text == "F") return vrmLOGICAL;
  if (isCanonicalInt(text)) return vrmINTEGER;
  const char* start = text.c_str();
  char* rest = nullptr;
  std::strtod(start, &rest);
  if (*rest == '\0') return vrmDOUBLE;
  return trimmed(rest, " \t").empty() ? vrmDOUBLE : vrmSTRING;
}

utilLOGICAL utilStr2Logical(const char* str) {
  const std::string text = trimmed(str, " \t\n");
  if (!text.empty() && text[0] == 'T') return 1;
  if (!text.empty() && text[0] == 'F') return 0;
  switch (utilDetermineType(text.c_str())) {
    case vrmINTEGER:
      return std::strtol(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
    case vrmDOUBLE:
      return std::strtod(text.c_str(), nullptr) != 0.0 ? 1 : 0;
    default:
      return 0;
  }
}
