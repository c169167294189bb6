#include "ClassAdValue.h"

namespace classad {

ClassAdValue ClassAdValue::integer(long long value) {
  ClassAdValue v(INTEGER_VALUE);
  v.integer_ = value;
  return v;
}

ClassAdValue ClassAdValue::real(double value) {
  ClassAdValue v(REAL_VALUE);
  v.real_ = value;
  return v;
}

ClassAdValue ClassAdValue::string(const std::string& value) {
  ClassAdValue v(STRING_VALUE);
  v.string_ = value;
  return v;
}

bool ClassAdValue::isInteger(long long& value) const {
  if (kind_ != INTEGER_VALUE) return false;
  value = integer_;
  return true;
}

bool ClassAdValue::isReal(double& value) const {
  if (kind_ != REAL_VALUE) return false;
  value = real_;
  return true;
}

bool ClassAdValue::isString(std::string& value) const {
  if (kind_ != STRING_VALUE) return false;
  value = string_;
  return true;
}

}  // namespace classad
