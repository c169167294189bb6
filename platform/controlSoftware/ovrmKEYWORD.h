// One keyword of a parameter file: its name, its value as written (without the
// quotes of a quoted value) and the type that the value was read as.
#pragma once

#include <string>

#include "vrmTypes.h"

class ovrmKEYWORD {
 public:
  ovrmKEYWORD(const std::string& name, const std::string& value, vrmPAR_TYPE type);

  const char* Name() const { return name_.c_str(); }
  vrmPAR_TYPE Type() const { return type_; }
  // The value text.
  const char* String() const { return value_.c_str(); }
  // The value read as a number (strtod); 0.0 when it does not read as one.
  double Double() const;
  // The value read as a decimal integer (strtol), clamped to the int range; 0 when it
  // does not read as one.
  int Integer() const;
  // True for a value that begins with "T" (logical true).
  bool Logical() const { return !value_.empty() && value_[0] == 'T'; }

  // The type of an unquoted value text: "T" or "F" logical, a decimal integer,
  // a number, anything else a string.
  static vrmPAR_TYPE TypeOf(const std::string& unquotedValue);

 private:
  std::string name_;
  std::string value_;
  vrmPAR_TYPE type_;
};
