#include "ClassAdValue.h"

#include <utility>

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

ClassAdValue ClassAdValue::boolean(bool value) {
  ClassAdValue v(BOOLEAN_VALUE);
  v.boolean_ = value;
  return v;
}

ClassAdValue ClassAdValue::undefined() { return ClassAdValue(UNDEFINED_VALUE); }

ClassAdValue ClassAdValue::expression(std::shared_ptr<const ClassAdExpr> tree) {
  if (!tree) return undefined();
  ClassAdValue v(EXPRESSION_VALUE);
  v.tree_ = std::move(tree);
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

bool ClassAdValue::isBoolean(bool& value) const {
  if (kind_ != BOOLEAN_VALUE) return false;
  value = boolean_;
  return true;
}

}  // namespace classad
