/*
 * Builds expression trees and evaluates them recursively against a candidate record. The static
 * factories create nodes and compute their heights; after that a node is reachable just through a
 * pointer to const, which lets values share trees. Evaluation passes a hop count down unchanged
 * through operators and raises it when a reference leads into another attribute's expression.
 * Operand results are then reduced by truth, compare or negate, which turn unsuitable kinds into
 * false or undefined instead of failing.
 */
#include "ClassAdExpr.h"

#include <algorithm>
#include <utility>

#include "ClassAd.h"

namespace classad {

namespace {

// A candidate attribute may itself hold an expression; a chain of such references
// (or a cycle) stops being followed here and is undefined.
const int MAX_HOPS = 8;

// Undefined, numbers and strings count as false here, so "!5" evaluates to true and "5 || true" to
// true.
bool truth(const ClassAdValue& value) {
  bool b = false;
  return value.isBoolean(b) && b;
}

// Takes the sign of a three-way result, not its size, so both threeWay and std::string::compare
// can feed it.
bool ordered(ClassAdExpr::Op op, int order) {
  switch (op) {
    case ClassAdExpr::EQ:
      return order == 0;
    case ClassAdExpr::NE:
      return order != 0;
    case ClassAdExpr::LT:
      return order < 0;
    case ClassAdExpr::LE:
      return order <= 0;
    case ClassAdExpr::GT:
      return order > 0;
    case ClassAdExpr::GE:
      return order >= 0;
    default:
      return false;
  }
}

template <typename T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Undefined on either side, or values of different kinds, never compare: only "!="
// holds for them.
bool compare(ClassAdExpr::Op op, const ClassAdValue& l, const ClassAdValue& r) {
  const bool unequal = op == ClassAdExpr::NE;
  if (l.isUndefined() || r.isUndefined()) return unequal;
  // Two integers are compared as integers, since a conversion to double would merge large
  // neighbours such as 9007199254740992 and 9007199254740993.
  if (l.kind() == ClassAdValue::INTEGER_VALUE && r.kind() == ClassAdValue::INTEGER_VALUE) {
    return ordered(op, threeWay(l.integerValue(), r.integerValue()));
  }
  // At least one side is a real here, and the integer side is widened: 2 == 2.0 holds, although
  // the kinds differ.
  if (l.isNumber() && r.isNumber()) {
    const double a = l.realValue();
    const double b = r.realValue();
    // NaN is neither below, above nor equal to anything.
    if (!(a < b) && !(b < a) && !(a == b)) return unequal;
    return ordered(op, threeWay(a, b));
  }
  if (l.kind() == ClassAdValue::STRING_VALUE && r.kind() == ClassAdValue::STRING_VALUE) {
    // Strings compare by bytes, so case counts in values: "linux" == "LINUX" is false, and "Z" <
    // "a" is true.
    return ordered(op, l.stringValue().compare(r.stringValue()));
  }
  // Booleans have equality but no order, so "true > false" gives false.
  if (l.kind() == ClassAdValue::BOOLEAN_VALUE && r.kind() == ClassAdValue::BOOLEAN_VALUE) {
    if (op == ClassAdExpr::EQ) return l.booleanValue() == r.booleanValue();
    if (op == ClassAdExpr::NE) return l.booleanValue() != r.booleanValue();
    return false;
  }
  return unequal;
}

ClassAdValue negate(const ClassAdValue& value) {
  if (value.kind() == ClassAdValue::INTEGER_VALUE) {
    // Through unsigned arithmetic, so the most negative integer wraps instead of
    // overflowing.
    const unsigned long long magnitude = static_cast<unsigned long long>(value.integerValue());
    return ClassAdValue::integer(static_cast<long long>(0ULL - magnitude));
  }
  if (value.kind() == ClassAdValue::REAL_VALUE) return ClassAdValue::real(-value.realValue());
  return ClassAdValue::undefined();
}

}  // namespace

// The constructor is private, which std::make_shared could not reach, hence the explicit new in
// the factories.
ClassAdExpr::Ptr ClassAdExpr::literal(const ClassAdValue& value) {
  std::shared_ptr<ClassAdExpr> node(new ClassAdExpr(LITERAL));
  node->value_ = value;
  return node;
}

ClassAdExpr::Ptr ClassAdExpr::attribute(const std::string& name, bool scoped) {
  std::shared_ptr<ClassAdExpr> node(new ClassAdExpr(ATTRIBUTE));
  node->name_ = name;
  node->scoped_ = scoped;
  return node;
}

ClassAdExpr::Ptr ClassAdExpr::unary(Op op, Ptr operand) {
  std::shared_ptr<ClassAdExpr> node(new ClassAdExpr(op));
  // The height must be read before the move, which leaves `operand` null. The operand itself must
  // not be null.
  node->height_ = operand->height() + 1;
  node->left_ = std::move(operand);
  return node;
}

ClassAdExpr::Ptr ClassAdExpr::binary(Op op, Ptr left, Ptr right) {
  std::shared_ptr<ClassAdExpr> node(new ClassAdExpr(op));
  node->height_ = std::max(left->height(), right->height()) + 1;
  node->left_ = std::move(left);
  node->right_ = std::move(right);
  return node;
}

ClassAdValue ClassAdExpr::evaluate(const ClassAd& candidate) const {
  return evaluate(candidate, 0);
}

ClassAdValue ClassAdExpr::reference(const ClassAd& candidate, int hops) const {
  const ClassAdValue* found = candidate.LookupExact(name_);
  if (found == nullptr) return ClassAdValue::undefined();
  if (found->kind() != ClassAdValue::EXPRESSION_VALUE) return *found;
  // This check follows the plain-value return, so a chain may pass through eight expressions and
  // still end in a value. A ninth expression gives undefined, which also ends a cycle such as A =
  // A.
  if (hops >= MAX_HOPS) return ClassAdValue::undefined();
  return found->tree()->evaluate(candidate, hops + 1);
}

ClassAdValue ClassAdExpr::evaluate(const ClassAd& candidate, int hops) const {
  switch (op_) {
    case LITERAL:
      return value_;
    case ATTRIBUTE:
      return reference(candidate, hops);
    case NOT:
      return ClassAdValue::boolean(!truth(left_->evaluate(candidate, hops)));
    case NEGATE:
      return negate(left_->evaluate(candidate, hops));
    case AND:
      // The right side is skipped when the left one decides. Evaluation has no side effects, so
      // this saves work without changing the result.
      return ClassAdValue::boolean(truth(left_->evaluate(candidate, hops)) &&
                                   truth(right_->evaluate(candidate, hops)));
    case OR:
      return ClassAdValue::boolean(truth(left_->evaluate(candidate, hops)) ||
                                   truth(right_->evaluate(candidate, hops)));
    // The remaining operators are the six comparisons; a new Op without its own case would end up
    // here and in the default of ordered.
    default:
      return ClassAdValue::boolean(
          compare(op_, left_->evaluate(candidate, hops), right_->evaluate(candidate, hops)));
  }
}

}  // namespace classad
