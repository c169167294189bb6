#include "utilFITS_VAL.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utilValueType.h"
#include "vrmString.h"

namespace {

// Half away from zero, then into the int range: a number beyond it would make the
// conversion to int undefined.
int roundToInt(double x) {
  if (std::isnan(x)) return 0;
  double rounded = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

double textToDouble(const char* text) {
  if (std::strcmp(text, "T") == 0) return 1.0;
  if (std::strcmp(text, "F") == 0) return 0.0;
  return std::strtod(text, nullptr);
}

}  // namespace

utilFITS_VAL::~utilFITS_VAL() { std::free(string_); }

void utilFITS_VAL::String(const char* string) {
  std::free(string_);
  string_ = vrmStrDup(string);
  vrmTrimString(string_, " \"'");
  type_ = vrmSTRING;
}

void utilFITS_VAL::Logical(utilLOGICAL logical) {
  logical_ = logical;
  type_ = vrmLOGICAL;
}

void utilFITS_VAL::Integer(int integer) {
  integer_ = integer;
  type_ = vrmINTEGER;
}

void utilFITS_VAL::Double(double dbl) {
  double_ = dbl;
  type_ = vrmDOUBLE;
}

void* utilFITS_VAL::Value() {
  switch (type_) {
    case vrmSTRING:
      return string_;
    case vrmLOGICAL:
      return &logical_;
    case vrmINTEGER:
      return &integer_;
    default:
      return &double_;
  }
}

void utilFITS_VAL::SetFromString(vrmPAR_TYPE type, const char* valueAsString) {
  const char* text = valueAsString ? valueAsString : "";
  switch (type) {
    case vrmLOGICAL:
      Logical(utilStr2Logical(text));
      break;
    case vrmINTEGER:
      Integer(std::strcmp(text, "T") == 0   ? 1
              : std::strcmp(text, "F") == 0 ? 0
                                            : roundToInt(std::strtod(text, nullptr)));
      break;
    case vrmSTRING:
      String(text);
      break;
    default:
      Double(textToDouble(text));
      break;
  }
}

void utilFITS_VAL::GetAsString(char* value, size_t size) const {
  if (value == nullptr || size == 0) return;
  switch (type_) {
    case vrmLOGICAL:
      std::snprintf(value, size, "%s", logical_ ? "T" : "F");
      break;
    case vrmINTEGER:
      std::snprintf(value, size, "%d", integer_);
      break;
    case vrmSTRING:
      std::snprintf(value, size, "%s", string_ ? string_ : "");
      break;
    default:
      std::snprintf(value, size, "%.32E", double_);
      break;
  }
}
