/*
 * Makes and reads the tagged value: a factory stores its argument in the field of its kind through
 * holding, and a query copies that field out through holds. A query for another kind returns false
 * and leaves the caller's variable untouched; an integer does not answer as a real.
 */
#include "ClassAdValue.h"

#include <utility>

namespace classad {

ClassAdValue ClassAdValue::integer(long long value) {
  return holding(INTEGER_VALUE, &ClassAdValue::integer_, value);
}

ClassAdValue ClassAdValue::real(double value) {
  return holding(REAL_VALUE, &ClassAdValue::real_, value);
}

ClassAdValue ClassAdValue::string(const std::string& value) {
  return holding(STRING_VALUE, &ClassAdValue::string_, std::string(value));
}

ClassAdValue ClassAdValue::boolean(bool value) {
  return holding(BOOLEAN_VALUE, &ClassAdValue::boolean_, value);
}

ClassAdValue ClassAdValue::undefined() { return ClassAdValue(UNDEFINED_VALUE); }

ClassAdValue ClassAdValue::expression(std::shared_ptr<const ClassAdExpr> tree) {
  // Turning null into undefined here lets readers of the expression kind dereference the tree
  // without a test.
  if (!tree) return undefined();
  return holding(EXPRESSION_VALUE, &ClassAdValue::tree_, std::move(tree));
}

bool ClassAdValue::isInteger(long long& value) const {
  return holds(INTEGER_VALUE, &ClassAdValue::integer_, value);
}

bool ClassAdValue::isReal(double& value) const {
  return holds(REAL_VALUE, &ClassAdValue::real_, value);
}

bool ClassAdValue::isString(std::string& value) const {
  return holds(STRING_VALUE, &ClassAdValue::string_, value);
}

bool ClassAdValue::isBoolean(bool& value) const {
  return holds(BOOLEAN_VALUE, &ClassAdValue::boolean_, value);
}

}  // namespace classad
