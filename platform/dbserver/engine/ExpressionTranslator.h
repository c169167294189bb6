// Translates a T-SQL expression into SQLite text, and works out its type where
// it can: column references through the scope, literals by their kind, the
// functions and operators by their rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ColumnType.h"
#include "Scope.h"
#include "Token.h"
#include "TranslationContext.h"

namespace dbs {

struct Expr {
  enum class Kind { Atom, Column, String, Number, Null, Hex, Keyword, Operator, List, Paren };
  Kind kind = Kind::Atom;
  std::string sql;
  std::optional<ColumnType> type;
  std::string text;         // String: the value; Column: column name; Keyword/Operator: lower text
  std::vector<Expr> items;  // List/Paren: the elements

  bool isOperand() const { return kind != Kind::Keyword && kind != Kind::Operator; }
  bool isDateTime() const { return type && type->isDateTime(); }
};

class ExpressionTranslator {
 public:
  ExpressionTranslator(TranslationContext& ctx, const Scope* scope, bool insideAggregate = false)
      : ctx_(ctx), scope_(scope), insideAggregate_(insideAggregate) {}

  Expr translate(const Tokens& t, size_t b, size_t e);

  // Whether an aggregate was seen, and the column names used outside aggregates.
  bool hasAggregate() const { return hasAggregate_; }
  const std::vector<std::string>& bareColumns() const { return bareColumns_; }

  // A string literal as a stored date-time literal; SqlError 249 when it does not parse.
  Expr dateTimeLiteral(const Expr& s, bool small) const;

 private:
  std::vector<Expr> scan(const Tokens& t, size_t b, size_t e);
  Expr combine(std::vector<Expr>& pieces);
  Expr paren(const Tokens& t, size_t open, size_t close);
  Expr caseBlock(const Tokens& t, size_t b, size_t e);
  Expr variable(const Token& tok);
  Expr function(const Tokens& t, const std::string& name, size_t open, size_t close);
  Expr convert(const Tokens& t, size_t b, size_t e);
  // A call of a built-in function: its name and the argument tokens [b, e).
  struct FunctionCall {
    const Tokens& t;
    const std::string& name;
    size_t b, e;
  };
  std::vector<Expr> args(const FunctionCall& c, size_t expected);  // -1: any number
  void noExactArgument(const FunctionCall& c);
  Expr fnAggregate(const FunctionCall& c);
  Expr fnGetdate(const FunctionCall& c);
  Expr fnConvert(const FunctionCall& c);
  Expr fnNullFunction(const FunctionCall& c);
  Expr fnDataLength(const FunctionCall& c);
  Expr fnCharLength(const FunctionCall& c);
  Expr fnTextCase(const FunctionCall& c);
  Expr fnSubstring(const FunctionCall& c);
  Expr fnCharIndex(const FunctionCall& c);
  Expr fnRight(const FunctionCall& c);
  Expr fnAsciiChar(const FunctionCall& c);
  Expr fnRounding(const FunctionCall& c);
  Expr fnMathFunction(const FunctionCall& c);
  Expr fnRound(const FunctionCall& c);
  Expr fnSessionName(const FunctionCall& c);
  Expr fnObjectId(const FunctionCall& c);

  Expr sub(const Tokens& t, size_t b, size_t e, bool aggregate);
  void convertDateTimeLiterals(std::vector<Expr>& p);
  void arithmetic(std::vector<Expr>& p);
  void likePatterns(std::vector<Expr>& p);
  void sharedPrecedence(const std::vector<Expr>& p);
  void exactLiterals(std::vector<Expr>& p);
  void blankPaddedComparisons(std::vector<Expr>& p);

  TranslationContext& ctx_;
  const Scope* scope_;
  bool insideAggregate_;
  bool hasAggregate_ = false;
  std::vector<std::string> bareColumns_;
};

}  // namespace dbs
