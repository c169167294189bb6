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
#include "TokenRange.h"
#include "TranslationContext.h"

namespace dbs {

struct Expr {
  // Operation: a node of the operator tree; `text` its operator, `items` its operands.
  enum class Kind {
    Atom,
    Column,
    String,
    Number,
    Null,
    Hex,
    Keyword,
    Operator,
    List,
    Paren,
    Operation
  };
  Kind kind = Kind::Atom;
  std::string sql;
  std::optional<ColumnType> type;
  std::string text;         // String: the value; Column: column name; Keyword/Operator: lower text
  std::vector<Expr> items;  // List/Paren: the elements; Operation: the operands
  int bind = 0;             // Operation: SQLite's strength of its outer operator; 0: an atom
  const Token* literal = nullptr;  // String/Number: the token it was read from

  bool isOperand() const { return kind != Kind::Keyword && kind != Kind::Operator; }
  bool isDateTime() const { return type && type->isDateTime(); }
};

inline bool isExact(const Expr& x) { return x.type && x.type->isExact(); }
// The items' SQL texts with `sep` between them.
std::string joinSql(const std::vector<Expr>& items, const char* sep = ", ");
// A number literal (or a list of them) compared with a numeric/decimal value goes in
// as text: the column's collation then compares every digit, where a double would not.
void numberAsText(Expr& x);

class ExpressionTranslator {
 public:
  ExpressionTranslator(TranslationContext& ctx, const Scope* scope, bool insideAggregate = false)
      : ctx_(ctx), scope_(scope), insideAggregate_(insideAggregate) {}

  Expr translate(const TokenRange& r);

  // Whether an aggregate was seen, and the column names used outside aggregates.
  bool hasAggregate() const { return hasAggregate_; }
  const std::vector<std::string>& bareColumns() const { return bareColumns_; }

  // A string literal as a stored date-time literal; SqlError 249 when it does not parse.
  Expr dateTimeLiteral(const Expr& s, bool small) const;

 private:
  std::vector<Expr> scan(const TokenRange& r);
  Expr combine(std::vector<Expr>& pieces);
  Expr paren(const TokenRange& inside);  // the tokens between the parentheses
  Expr caseBlock(const TokenRange& r);
  Expr variable(const Token& tok);
  Expr function(const std::string& name, const TokenRange& args);
  Expr convert(const TokenRange& r);
  // A call of a built-in function: its name and the tokens of its arguments.
  struct FunctionCall {
    const std::string& name;
    TokenRange args;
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

  Expr sub(const TokenRange& r, bool aggregate);
  // Rules between keywords and their operands (case, between, in, like).
  void convertDateTimeLiterals(std::vector<Expr>& p);
  void likePatterns(std::vector<Expr>& p);
  void exactLiterals(std::vector<Expr>& p);

  // The operator tree (ExpressionOperators.cpp).
  void operatorTrees(std::vector<Expr>& p);
  bool operandAt(const std::vector<Expr>& p, size_t i) const;
  Expr climb(std::vector<Expr>& p, size_t& i, int minLevel);
  Expr signed_(std::vector<Expr>& p, size_t& i);
  Expr arithmetic(Expr l, const Expr& op, Expr r);
  Expr comparison(Expr l, const Expr& op, Expr r);
  // A string literal (or a list of them) compared with the date-time `like`.
  void dateTimeOperand(Expr& target, const Expr& like) const;

  TranslationContext& ctx_;
  const Scope* scope_;
  bool insideAggregate_;
  bool hasAggregate_ = false;
  std::vector<std::string> bareColumns_;
};

}  // namespace dbs
