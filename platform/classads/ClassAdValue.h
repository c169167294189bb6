// The value of one ClassAd attribute or of an evaluation: an integer, a real, a
// string, a boolean, undefined (a reference to an attribute a record lacks, or an
// operation on values it does not apply to), or an expression still to be evaluated.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace classad {

class ClassAdExpr;

class ClassAdValue {
 public:
  enum Kind {
    INTEGER_VALUE,
    REAL_VALUE,
    STRING_VALUE,
    BOOLEAN_VALUE,
    UNDEFINED_VALUE,
    EXPRESSION_VALUE
  };

  static ClassAdValue integer(long long value);
  static ClassAdValue real(double value);
  static ClassAdValue string(const std::string& value);
  static ClassAdValue boolean(bool value);
  static ClassAdValue undefined();
  // Trees are immutable, so copies of a value share them.
  static ClassAdValue expression(std::shared_ptr<const ClassAdExpr> tree);

  Kind kind() const { return kind_; }
  // Each holds only for a value of exactly its kind.
  bool isInteger(long long& value) const;
  bool isReal(double& value) const;
  bool isString(std::string& value) const;
  bool isBoolean(bool& value) const;
  bool isUndefined() const { return kind_ == UNDEFINED_VALUE; }
  bool isNumber() const { return kind_ == INTEGER_VALUE || kind_ == REAL_VALUE; }

  // The value as written, for the kinds that are not expressions; the tree for an
  // expression (null otherwise).
  long long integerValue() const { return integer_; }
  double realValue() const {
    return kind_ == INTEGER_VALUE ? static_cast<double>(integer_) : real_;
  }
  const std::string& stringValue() const { return string_; }
  bool booleanValue() const { return boolean_; }
  const ClassAdExpr* tree() const { return tree_.get(); }

 private:
  ClassAdValue(Kind kind) : kind_(kind) {}
  // A value of `kind` with `value` in its field.
  template <typename T>
  static ClassAdValue holding(Kind kind, T ClassAdValue::*field, T value) {
    ClassAdValue v(kind);
    v.*field = std::move(value);
    return v;
  }
  // Copies the field out when this value is of `kind`.
  template <typename T>
  bool holds(Kind kind, T ClassAdValue::*field, T& value) const {
    if (kind_ != kind) return false;
    value = this->*field;
    return true;
  }

  Kind kind_;
  long long integer_ = 0;
  double real_ = 0.0;
  bool boolean_ = false;
  std::string string_;
  std::shared_ptr<const ClassAdExpr> tree_;
};

}  // namespace classad
