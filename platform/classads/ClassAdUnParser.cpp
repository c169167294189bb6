/*
 * Turns values, expression trees and records into text through three overloads that append to one
 * buffer owned by the caller. A record hands each attribute to the value overload, which passes an
 * expression on to the tree overload; that one returns to the value overload at a literal leaf.
 * The tree holds no parentheses, so they are worked out again from operator strength, and the text
 * carries those the grouping needs.
 */
#include "ClassAdUnParser.h"

#include <cstdio>

namespace classad {

namespace {

// Binding strength; a child that binds more loosely than its parent is parenthesised.
int precedence(ClassAdExpr::Op op) {
  // A higher number binds tighter. Literals and attribute references take the default 6, above
  // every operator, so a leaf gets no parentheses.
  switch (op) {
    case ClassAdExpr::OR:
      return 1;
    case ClassAdExpr::AND:
      return 2;
    case ClassAdExpr::EQ:
    case ClassAdExpr::NE:
      return 3;
    case ClassAdExpr::LT:
    case ClassAdExpr::LE:
    case ClassAdExpr::GT:
    case ClassAdExpr::GE:
      return 4;
    case ClassAdExpr::NOT:
    case ClassAdExpr::NEGATE:
      return 5;
    default:
      return 6;
  }
}

const char* symbol(ClassAdExpr::Op op) {
  // Binary symbols bring their own spaces and unary ones have none, so the caller adds no spacing.
  switch (op) {
    case ClassAdExpr::NOT:
      return "!";
    case ClassAdExpr::NEGATE:
      return "-";
    case ClassAdExpr::AND:
      return " && ";
    case ClassAdExpr::OR:
      return " || ";
    case ClassAdExpr::EQ:
      return " == ";
    case ClassAdExpr::NE:
      return " != ";
    case ClassAdExpr::LT:
      return " < ";
    case ClassAdExpr::LE:
      return " <= ";
    case ClassAdExpr::GT:
      return " > ";
    case ClassAdExpr::GE:
      return " >= ";
    default:
      return "";
  }
}

void real(std::string& buffer, double value) {
  char text[32];
  // Seventeen significant digits bring a finite double back to the same value. 3.0 prints as "3"
  // and gains its ".0" below; 1e+20 already has an exponent.
  std::snprintf(text, sizeof text, "%.17g", value);
  std::string s(text);
  // Without a point or an exponent it would read back as an integer.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  buffer += s;
}

}  // namespace

void ClassAdUnParser::Unparse(std::string& buffer, const ClassAdValue& value) const {
  switch (value.kind()) {
    case ClassAdValue::INTEGER_VALUE:
      buffer += std::to_string(value.integerValue());
      break;
    case ClassAdValue::REAL_VALUE:
      real(buffer, value.realValue());
      break;
    case ClassAdValue::STRING_VALUE:
      buffer += '"';
      for (char c : value.stringValue()) {
        if (c == '"' || c == '\\') buffer += '\\';
        buffer += c;
      }
      buffer += '"';
      break;
    case ClassAdValue::BOOLEAN_VALUE:
      buffer += value.booleanValue() ? "true" : "false";
      break;
    case ClassAdValue::UNDEFINED_VALUE:
      buffer += "undefined";
      break;
    case ClassAdValue::EXPRESSION_VALUE:
      // ClassAdValue::expression turns a null tree into undefined, so a value of this kind has a
      // tree to dereference.
      Unparse(buffer, *value.tree());
      break;
  }
}

void ClassAdUnParser::Unparse(std::string& buffer, const ClassAdExpr& tree) const {
  const ClassAdExpr::Op op = tree.op();
  if (op == ClassAdExpr::LITERAL) {
    Unparse(buffer, tree.value());
    return;
  }
  if (op == ClassAdExpr::ATTRIBUTE) {
    if (tree.scoped()) buffer += "other.";
    buffer += tree.name();
    return;
  }
  const int mine = precedence(op);
  // `tight` marks the right operand: in A || (B || C) both strengths are 1, so the right child
  // keeps its parentheses.
  auto child = [&](const ClassAdExpr& operand, bool tight) {
    const int theirs = precedence(operand.op());
    // Operators group to the left: an equal right operand needs its parentheses.
    const bool parens = theirs < mine || (tight && theirs == mine);
    if (parens) buffer += '(';
    Unparse(buffer, operand);
    if (parens) buffer += ')';
  };
  if (op == ClassAdExpr::NOT || op == ClassAdExpr::NEGATE) {
    buffer += symbol(op);
    // Equal strength needs none here: !!A stays as it is, while !(A == 1) keeps its pair because 3
    // < 5.
    child(*tree.left(), false);
    return;
  }
  child(*tree.left(), false);
  buffer += symbol(op);
  child(*tree.right(), true);
}

void ClassAdUnParser::Unparse(std::string& buffer, const ClassAd& ad) const {
  buffer += '[';
  bool first = true;
  for (const ClassAd::Attribute& attribute : ad) {
    if (!first) buffer += "; ";
    first = false;
    buffer += attribute.first;
    buffer += " = ";
    Unparse(buffer, attribute.second);
  }
  buffer += ']';
}

}  // namespace classad
