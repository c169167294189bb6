// The value of one ClassAd attribute: an integer, a real or a string. Further kinds
// (boolean, undefined, error, expressions) join this class when requirements are
// evaluated.
#pragma once

#include <string>

namespace classad {

class ClassAdValue {
 public:
  enum Kind { INTEGER_VALUE, REAL_VALUE, STRING_VALUE };

  static ClassAdValue integer(long long value);
  static ClassAdValue real(double value);
  static ClassAdValue string(const std::string& value);

  Kind kind() const { return kind_; }
  // Each holds only for a value of exactly its kind.
  bool isInteger(long long& value) const;
  bool isReal(double& value) const;
  bool isString(std::string& value) const;

 private:
  ClassAdValue(Kind kind) : kind_(kind) {}

  Kind kind_;
  long long integer_ = 0;
  double real_ = 0.0;
  std::string string_;
};

}  // namespace classad
