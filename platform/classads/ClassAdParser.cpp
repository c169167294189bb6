/*
 * Parses a text with one token of lookahead and builds the tree or record bottom up. Each public
 * call makes a fresh Grammar, whose rules call one another from loosest to tightest binding and
 * consume tokens through advance and accept. A null tree travels up through the callers and ends
 * the parse, so state left behind by a failed rule does not matter. Two limits protect the stack:
 * bounded checks the height of finished operator nodes, and depth_ counts nesting while the rules
 * are still recursing.
 */
#include "ClassAdParser.h"

#include <utility>

#include "ClassAdLexer.h"

namespace classad {

namespace {

// Recursive descent, loosest binding first:
//   or := and {"||" and}      and := equality {"&&" equality}
//   equality := relation {("==" | "!=") relation}
//   relation := unary {("<" | "<=" | ">" | ">=") unary}
//   unary := ("!" | "-") unary | primary
//   primary := number | string | "true" | "false" | name | "other." name | "(" or ")"
// Every rule answers null once anything failed.
class Grammar {
 public:
  // Loads the first token, because the rules expect token_ to hold the next unread one.
  explicit Grammar(const std::string& text) : lexer_(text) { advance(); }

  ClassAdExpr::Ptr wholeExpression() {
    ClassAdExpr::Ptr tree = orExpr();
    // Checking for END refuses leftovers: "a b" parses "a" and then stops at the second name.
    return tree && token_.kind == ClassAdLexer::END ? tree : nullptr;
  }

  bool wholeRecord(ClassAd& ad) {
    // Attributes are collected in a separate record and assigned at the end, so a failure halfway
    // leaves the caller's `ad` as it was.
    ClassAd parsed;
    if (!accept(ClassAdLexer::LBRACKET)) return false;
    // The loop may run zero times, so "[]" is an empty record.
    while (token_.kind == ClassAdLexer::IDENTIFIER) {
      const std::string name = token_.text;
      // A reference to an attribute with such a name could not be written, since name() gives
      // these words another meaning. The test respects case, so "True" is an ordinary name.
      if (isKeyword(name)) return false;
      advance();
      if (!accept(ClassAdLexer::ASSIGN)) return false;
      ClassAdExpr::Ptr tree = orExpr();
      if (!tree) return false;
      const ClassAdValue value = tree->op() == ClassAdExpr::LITERAL
                                     ? tree->value()
                                     : ClassAdValue::expression(std::move(tree));
      // A repeated name is not an error: "[a = 1; A = 2]" yields one attribute, spelled "A", with
      // the value 2.
      if (!parsed.Insert(name, value)) return false;
      // Without a ';' the record has to close, so "[a = 1 b = 2]" fails at the bracket check
      // below.
      if (!accept(ClassAdLexer::SEMICOLON)) break;
    }
    if (!accept(ClassAdLexer::RBRACKET) || token_.kind != ClassAdLexer::END) return false;
    ad = parsed;
    return true;
  }

 private:
  static bool isKeyword(const std::string& name) {
    return name == "true" || name == "false" || name == "other";
  }

  void advance() { token_ = lexer_.next(); }

  // Consumes the token on a match; on a mismatch it stays in place, so the caller can try another
  // kind.
  bool accept(ClassAdLexer::Kind kind) {
    if (token_.kind != kind) return false;
    advance();
    return true;
  }

  // Operator chains grow to the left, one level per operator: 500 names joined by "||" have height
  // 500 and pass, while one more gives 501 and null.
  static ClassAdExpr::Ptr bounded(ClassAdExpr::Ptr tree) {
    return tree && tree->height() <= ClassAdParser::MAX_HEIGHT ? tree : nullptr;
  }

  ClassAdExpr::Ptr orExpr() {
    ClassAdExpr::Ptr left = andExpr();
    // Looping rather than recursing makes the operator group to the left without using stack for
    // each repetition. A null from bounded ends the loop and becomes the result.
    while (left && accept(ClassAdLexer::OR)) {
      ClassAdExpr::Ptr right = andExpr();
      if (!right) return nullptr;
      left = bounded(ClassAdExpr::binary(ClassAdExpr::OR, left, right));
    }
    return left;
  }

  ClassAdExpr::Ptr andExpr() {
    ClassAdExpr::Ptr left = equality();
    while (left && accept(ClassAdLexer::AND)) {
      ClassAdExpr::Ptr right = equality();
      if (!right) return nullptr;
      left = bounded(ClassAdExpr::binary(ClassAdExpr::AND, left, right));
    }
    return left;
  }

  ClassAdExpr::Ptr equality() {
    ClassAdExpr::Ptr left = relation();
    while (left && (token_.kind == ClassAdLexer::EQ || token_.kind == ClassAdLexer::NE)) {
      const ClassAdExpr::Op op =
          token_.kind == ClassAdLexer::EQ ? ClassAdExpr::EQ : ClassAdExpr::NE;
      advance();
      ClassAdExpr::Ptr right = relation();
      if (!right) return nullptr;
      left = bounded(ClassAdExpr::binary(op, left, right));
    }
    return left;
  }

  // Chained relations compare the earlier result: "1 < 2 < 3" is (1 < 2) < 3, a boolean against an
  // integer, which is false.
  ClassAdExpr::Ptr relation() {
    ClassAdExpr::Ptr left = unary();
    while (left) {
      ClassAdExpr::Op op;
      switch (token_.kind) {
        case ClassAdLexer::LT:
          op = ClassAdExpr::LT;
          break;
        case ClassAdLexer::LE:
          op = ClassAdExpr::LE;
          break;
        case ClassAdLexer::GT:
          op = ClassAdExpr::GT;
          break;
        case ClassAdLexer::GE:
          op = ClassAdExpr::GE;
          break;
        default:
          return left;
      }
      advance();
      ClassAdExpr::Ptr right = unary();
      if (!right) return nullptr;
      left = bounded(ClassAdExpr::binary(op, left, right));
    }
    return left;
  }

  // The operand is another unary, not a whole comparison, so "!a == b" means (!a) == b.
  ClassAdExpr::Ptr unary() {
    if (token_.kind != ClassAdLexer::NOT && token_.kind != ClassAdLexer::MINUS) return primary();
    const bool negate = token_.kind == ClassAdLexer::MINUS;
    advance();
    // A chain of signs nests like parentheses: bound it before recursing further.
    if (++depth_ > ClassAdParser::MAX_HEIGHT) return nullptr;
    ClassAdExpr::Ptr operand = unary();
    // Undone after the operand so that depth_ measures current nesting, not the total: "-a < -b"
    // reaches 1, not 2.
    --depth_;
    if (!operand) return nullptr;
    // Folds the sign into the number, so "-5" is a literal and a record stores it as a plain
    // integer. In "--5" the inner call returns -5 and the outer one turns it back into 5. Negating
    // through unsigned avoids signed overflow.
    if (negate && operand->op() == ClassAdExpr::LITERAL && operand->value().isNumber()) {
      const ClassAdValue& v = operand->value();
      return ClassAdExpr::literal(
          v.kind() == ClassAdValue::INTEGER_VALUE
              ? ClassAdValue::integer(static_cast<long long>(
                    0ULL - static_cast<unsigned long long>(v.integerValue())))
              : ClassAdValue::real(-v.realValue()));
    }
    return bounded(ClassAdExpr::unary(negate ? ClassAdExpr::NEGATE : ClassAdExpr::NOT, operand));
  }

  ClassAdExpr::Ptr primary() {
    // A copy is needed because advance overwrites token_ before the value is used.
    const ClassAdLexer::Token t = token_;
    switch (t.kind) {
      case ClassAdLexer::INTEGER:
        advance();
        return ClassAdExpr::literal(ClassAdValue::integer(t.integer));
      case ClassAdLexer::REAL:
        advance();
        return ClassAdExpr::literal(ClassAdValue::real(t.real));
      case ClassAdLexer::STRING:
        advance();
        return ClassAdExpr::literal(ClassAdValue::string(t.text));
      case ClassAdLexer::IDENTIFIER:
        advance();
        return name(t.text);
      case ClassAdLexer::LPAREN: {
        advance();
        // Parentheses add no node, so the height check cannot see them; without this count, a long
        // run of "(" would recurse unbounded.
        if (++depth_ > ClassAdParser::MAX_HEIGHT) return nullptr;
        ClassAdExpr::Ptr inner = orExpr();
        --depth_;
        if (!inner || !accept(ClassAdLexer::RPAREN)) return nullptr;
        return inner;
      }
      default:
        return nullptr;
    }
  }

  ClassAdExpr::Ptr name(const std::string& word) {
    if (word == "true") return ClassAdExpr::literal(ClassAdValue::boolean(true));
    if (word == "false") return ClassAdExpr::literal(ClassAdValue::boolean(false));
    if (word != "other") return ClassAdExpr::attribute(word, false);
    // "other" needs a point and a name after it and is refused alone. The parts are separate
    // tokens, so "other . Memory" reads the same as "other.Memory".
    if (!accept(ClassAdLexer::DOT) || token_.kind != ClassAdLexer::IDENTIFIER) return nullptr;
    const std::string attribute = token_.text;
    if (isKeyword(attribute)) return nullptr;
    advance();
    return ClassAdExpr::attribute(attribute, true);
  }

  ClassAdLexer lexer_;
  ClassAdLexer::Token token_;
  int depth_ = 0;
};

}  // namespace

bool ClassAdParser::ParseClassAd(const std::string& text, ClassAd& ad) const {
  // The temporary Grammar and the caller's text both live until the parse returns, which the
  // lexer's reference to the text relies on.
  return Grammar(text).wholeRecord(ad);
}

ClassAdExpr::Ptr ClassAdParser::ParseExpression(const std::string& text) const {
  return Grammar(text).wholeExpression();
}

}  // namespace classad
