// An immutable expression tree of the requirement language: literals, attribute
// references, the logical, comparison and sign operators. Evaluation never fails: what
// has no value is undefined, and every comparison gives a boolean.
#pragma once

#include <memory>
#include <string>

#include "ClassAdValue.h"

namespace classad {

class ClassAd;

class ClassAdExpr {
 public:
  enum Op { LITERAL, ATTRIBUTE, NOT, NEGATE, AND, OR, EQ, NE, LT, LE, GT, GE };
  typedef std::shared_ptr<const ClassAdExpr> Ptr;

  static Ptr literal(const ClassAdValue& value);
  // `scoped` records whether the reference was written "other.NAME": both forms name
  // the candidate's attribute, the flag only keeps the text as it was written.
  static Ptr attribute(const std::string& name, bool scoped);
  static Ptr unary(Op op, Ptr operand);
  static Ptr binary(Op op, Ptr left, Ptr right);

  Op op() const { return op_; }
  const ClassAdValue& value() const { return value_; }
  const std::string& name() const { return name_; }
  bool scoped() const { return scoped_; }
  const ClassAdExpr* left() const { return left_.get(); }
  const ClassAdExpr* right() const { return right_.get(); }
  // Nodes on the longest path down; the parser bounds it, so evaluation and
  // destruction never recurse deeper than that.
  int height() const { return height_; }

  // "&&", "||" and "!" take a boolean for what it is and any other value for false.
  // References name the candidate's attributes, exactly as written (case matters); an
  // attribute the candidate lacks is undefined.
  ClassAdValue evaluate(const ClassAd& candidate) const;

 private:
  explicit ClassAdExpr(Op op) : op_(op), value_(ClassAdValue::undefined()) {}

  ClassAdValue evaluate(const ClassAd& candidate, int hops) const;
  ClassAdValue reference(const ClassAd& candidate, int hops) const;

  Op op_;
  ClassAdValue value_;
  std::string name_;
  bool scoped_ = false;
  Ptr left_;
  Ptr right_;
  int height_ = 1;
};

}  // namespace classad
