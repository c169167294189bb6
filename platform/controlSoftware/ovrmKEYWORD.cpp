#include "ovrmKEYWORD.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

ovrmKEYWORD::ovrmKEYWORD(const std::string& name, const std::string& value, vrmPAR_TYPE type)
    : name_(name), value_(value), type_(type) {}

double ovrmKEYWORD::Double() const { return std::strtod(value_.c_str(), nullptr); }

int ovrmKEYWORD::Integer() const {
  errno = 0;
  long value = std::strtol(value_.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

vrmPAR_TYPE ovrmKEYWORD::TypeOf(const std::string& value) {
  if (value == "T" || value == "F") return vrmLOGICAL;
  if (value.empty()) return vrmSTRING;
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  std::strtol(text, &end, 10);
  if (*end == '\0' && errno == 0) return vrmINTEGER;
  std::strtod(text, &end);
  if (end != text && *end == '\0') return vrmDOUBLE;
  return vrmSTRING;
}
