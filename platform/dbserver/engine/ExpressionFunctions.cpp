// The built-in functions of expressions, one handler each, found through a table.
#include <unordered_map>

#include "ExpressionTranslator.h"
#include "SqlError.h"
#include "SqlFunctions.h"
#include "SqliteHandles.h"
#include "TokenUtil.h"
#include "Tokenizer.h"

namespace dbs {

// The lookup is exact, so the name must arrive in lower case. A name missing from the table is
// refused here and never handed to SQLite, where a function of the same name could behave
// differently.
Expr ExpressionTranslator::function(const std::string& name, const TokenRange& args) {
  using Handler = Expr (ExpressionTranslator::*)(const FunctionCall&);
  // Built once, on first use. Names that share a handler are told apart inside it by c.name, so
  // adding a name here may also need a branch there.
  static const std::unordered_map<std::string, Handler> HANDLERS = {
      {"count", &ExpressionTranslator::fnAggregate},
      {"sum", &ExpressionTranslator::fnAggregate},
      {"avg", &ExpressionTranslator::fnAggregate},
      {"min", &ExpressionTranslator::fnAggregate},
      {"max", &ExpressionTranslator::fnAggregate},
      {"getdate", &ExpressionTranslator::fnGetdate},
      {"convert", &ExpressionTranslator::fnConvert},
      {"isnull", &ExpressionTranslator::fnNullFunction},
      {"coalesce", &ExpressionTranslator::fnNullFunction},
      {"nullif", &ExpressionTranslator::fnNullFunction},
      {"datalength", &ExpressionTranslator::fnDataLength},
      {"char_length", &ExpressionTranslator::fnCharLength},
      {"upper", &ExpressionTranslator::fnTextCase},
      {"lower", &ExpressionTranslator::fnTextCase},
      {"ltrim", &ExpressionTranslator::fnTextCase},
      {"rtrim", &ExpressionTranslator::fnTextCase},
      {"substring", &ExpressionTranslator::fnSubstring},
      {"charindex", &ExpressionTranslator::fnCharIndex},
      {"right", &ExpressionTranslator::fnRight},
      {"ascii", &ExpressionTranslator::fnAsciiChar},
      {"char", &ExpressionTranslator::fnAsciiChar},
      {"abs", &ExpressionTranslator::fnRounding},
      {"floor", &ExpressionTranslator::fnRounding},
      {"ceiling", &ExpressionTranslator::fnRounding},
      {"sign", &ExpressionTranslator::fnRounding},
      {"sqrt", &ExpressionTranslator::fnMathFunction},
      {"exp", &ExpressionTranslator::fnMathFunction},
      {"log", &ExpressionTranslator::fnMathFunction},
      {"log10", &ExpressionTranslator::fnMathFunction},
      {"power", &ExpressionTranslator::fnMathFunction},
      {"round", &ExpressionTranslator::fnRound},
      {"db_name", &ExpressionTranslator::fnSessionName},
      {"user_name", &ExpressionTranslator::fnSessionName},
      {"suser_name", &ExpressionTranslator::fnSessionName},
      {"host_name", &ExpressionTranslator::fnSessionName},
      {"object_id", &ExpressionTranslator::fnObjectId},
  };
  auto it = HANDLERS.find(name);
  if (it == HANDLERS.end()) throw SqlError::unsupported("the function " + name + "()");
  return (this->*(it->second))(FunctionCall{name, args});
}

// Translates each argument on its own and checks the count. An expected value of -1 accepts any
// number except none: an empty list passes only when 0 is expected.
std::vector<Expr> ExpressionTranslator::args(const FunctionCall& c, size_t expected) {
  std::vector<Expr> out;
  if (c.args.empty()) {
    if (expected != 0) throw SqlError::syntax(")");
    return out;
  }
  for (const auto& a : splitList(c.args.tokens, c.args.begin, c.args.end))
    out.push_back(sub(c.args.part(a.first, a.second), false));
  // Also catches arguments given to a function that takes none: getdate(1) yields one expression
  // where 0 are expected.
  if (expected != static_cast<size_t>(-1) && out.size() != expected) throw SqlError::syntax(c.name);
  return out;
}

// Translates the arguments only to look at their types and drops the result. The count is left
// open because the handler's own args() call checks it.
void ExpressionTranslator::noExactArgument(const FunctionCall& c) {
  // SQLite would compute them on doubles, losing digits of an exact value.
  for (const auto& a : args(c, static_cast<size_t>(-1)))
    if (isExact(a)) throw SqlError::unsupported(c.name + "() of a numeric/decimal value");
}

// Builds the SQL and result type of count, sum, avg, min and max. count returns early with a type
// that is not nullable, since it gives 0 over no rows; the others go on to the nullable mark at
// the end.
Expr ExpressionTranslator::fnAggregate(const FunctionCall& c) {
  const Tokens& t = c.args.tokens;
  const std::string& name = c.name;
  const size_t b = c.args.begin, e = c.args.end;
  Expr r;
  hasAggregate_ = true;
  // Tested before any branch, so even count(*) is refused inside another aggregate.
  if (insideAggregate_) throw SqlError::unsupported("nested aggregates");
  std::string distinct;
  size_t ab = b;
  // ALL is the default and is dropped; only DISTINCT is written out. Either way ab moves past the
  // word, so that the argument starts at the expression.
  if (ab < e && (t[ab].isWord("distinct") || t[ab].isWord("all"))) {
    if (t[ab].isWord("distinct")) distinct = "DISTINCT ";
    ++ab;
  }
  if (name == "count") {
    r.type = ColumnType::of(WireType::Int4, 4, false);
    if (ab + 1 == e && t[ab].isSymbol("*")) {
      r.sql = "count(*)";
      return r;
    }
  }
  Expr a = sub(c.args.part(ab, e), true);
  // Refused for the same loss of digits as in noExactArgument; the argument is already translated
  // here, so its type is tested directly.
  if ((name == "sum" || name == "avg") && isExact(a))
    throw SqlError::unsupported(name + " over numeric/decimal values");
  if (name == "count") {
    r.sql = "count(" + distinct + a.sql + ")";
    return r;
  }
  r.sql = name + "(" + distinct + a.sql + ")";
  if (name == "min" || name == "max") {
    r.type = a.type;
  } else if (a.type && a.type->isInteger()) {
    // Sums and averages of integers are int; the average is truncated.
    r.type = ColumnType::of(WireType::Int4, 4);
    // SQLite's avg is always floating point. The average of 1 and 2 is 1.5, and the cast makes it
    // 1, matching the Int4 type.
    if (name == "avg") r.sql = "CAST(avg(" + distinct + a.sql + ") AS INTEGER)";
  } else if (a.type && a.type->isFloat()) {
    // avg widens to an eight-byte float, while sum keeps the type of its argument.
    r.type = name == "avg" ? ColumnType::of(WireType::Float8, 8) : a.type;
  } else if (name == "avg") {
    r.type = ColumnType::of(WireType::Float8, 8);
  } else if (a.type) {
    throw SqlError::unsupported(name + " over a non-numeric value");
  }
  // Over no rows these aggregates give NULL even when the column itself forbids it. The type may
  // still be unset, for a sum whose argument has no known type, so it is tested first.
  if (r.type) r.type->nullable = true;
  return r;
}

Expr ExpressionTranslator::fnGetdate(const FunctionCall& c) {
  Expr r;
  // Called only for its check that no argument was given.
  args(c, 0);
  r.sql = "dbs_getdate()";
  r.type = ColumnType::of(WireType::DateTime, 8, false);
  return r;
}

Expr ExpressionTranslator::fnConvert(const FunctionCall& c) { return convert(c.args); }

// isnull and nullif take exactly two arguments, coalesce two or more; the size test below is what
// stops a coalesce with one.
Expr ExpressionTranslator::fnNullFunction(const FunctionCall& c) {
  const std::string& name = c.name;
  const size_t ANY = static_cast<size_t>(-1);
  Expr r;
  std::vector<Expr> a = args(c, name == "coalesce" ? ANY : 2);
  if (a.size() < 2) throw SqlError::syntax(name);
  // When the first argument is a datetime, string literals after it are rewritten to the same
  // form, small or full, so that the result does not mix date values with raw text.
  if (a[0].isDateTime())
    for (size_t k = 1; k < a.size(); ++k)
      if (a[k].kind == Expr::Kind::String)
        a[k] = dateTimeLiteral(a[k], a[0].type->wire == WireType::SmallDateTime);
  r.sql = (name == "isnull" ? std::string("ifnull") : name) + "(" + joinSql(a, ", ") + ")";
  // An untyped first argument, such as a bare NULL, leaves the type to the second one.
  r.type = a[0].type ? a[0].type : a[1].type;
  return r;
}

Expr ExpressionTranslator::fnDataLength(const FunctionCall& c) {
  Expr r;
  Expr a = args(c, 1)[0];
  const bool fixedChars =
      a.type && (a.type->wire == WireType::Char || a.type->wire == WireType::Binary);
  // Types of fixed width report their declared size whatever the value holds, and NULL stays NULL.
  // Variable or unknown types are measured from the value.
  if (a.type && ((!a.type->isChar() && !a.type->isBinary()) || fixedChars)) {
    uint32_t size = a.type->wire == WireType::Float8 ? 8 : a.type->size;
    r.sql = "CASE WHEN " + a.sql + " IS NULL THEN NULL ELSE " + std::to_string(size) + " END";
  } else {
    // length() of text counts characters; the cast to BLOB makes it count bytes.
    r.sql = "length(CAST(" + a.sql + " AS BLOB))";
  }
  r.type = ColumnType::of(WireType::Int4, 4);
  return r;
}

Expr ExpressionTranslator::fnCharLength(const FunctionCall& c) {
  Expr r;
  Expr a = args(c, 1)[0];
  r.sql = "length(" + a.sql + ")";
  r.type = ColumnType::of(WireType::Int4, 4);
  return r;
}

Expr ExpressionTranslator::fnTextCase(const FunctionCall& c) {
  const std::string& name = c.name;
  Expr r;
  Expr a = args(c, 1)[0];
  r.sql = name + "(" + a.sql + ")";
  // An all-blank value trims to NULL, as on the server.
  if (name == "ltrim" || name == "rtrim") r.sql = "nullif(" + r.sql + ", '')";
  // None of these functions lengthens its input, so a known character size still holds; otherwise
  // 255 is taken.
  r.type = ColumnType::chars(a.type && a.type->isChar() ? a.type->size : 255);
  return r;
}

Expr ExpressionTranslator::fnSubstring(const FunctionCall& c) {
  Expr r;
  std::vector<Expr> a = args(c, 3);
  r.sql = "substr(" + joinSql(a, ", ") + ")";
  r.type = ColumnType::chars(a[0].type && a[0].type->isChar() ? a[0].type->size : 255);
  return r;
}

Expr ExpressionTranslator::fnCharIndex(const FunctionCall& c) {
  Expr r;
  std::vector<Expr> a = args(c, 2);
  // The operands swap places: charindex('b', 'abc') becomes instr('abc', 'b'), which is 2. A
  // pattern that is not found gives 0.
  r.sql = "instr(" + a[1].sql + ", " + a[0].sql + ")";
  r.type = ColumnType::of(WireType::Int4, 4);
  return r;
}

Expr ExpressionTranslator::fnRight(const FunctionCall& c) {
  Expr r;
  std::vector<Expr> a = args(c, 2);
  // right('hello', 2) starts at 5 - 2 + 1 = 4 and gives 'lo'. For right('hello', 7) the start
  // would be -1, which substr counts from the end, giving 'o'; max(..., 1) returns the whole
  // string instead. The count is in parentheses because it may be an expression of its own.
  r.sql = "substr(" + a[0].sql + ", max(length(" + a[0].sql + ") - (" + a[1].sql + ") + 1, 1))";
  r.type = ColumnType::chars(a[0].type && a[0].type->isChar() ? a[0].type->size : 255);
  return r;
}

Expr ExpressionTranslator::fnAsciiChar(const FunctionCall& c) {
  const std::string& name = c.name;
  Expr r;
  Expr a = args(c, 1)[0];
  r.sql = (name == "ascii" ? "unicode(" : "char(") + a.sql + ")";
  r.type = name == "ascii" ? ColumnType::of(WireType::Int4, 4) : ColumnType::chars(1);
  return r;
}

Expr ExpressionTranslator::fnRounding(const FunctionCall& c) {
  const std::string& name = c.name;
  noExactArgument(c);
  Expr r;
  Expr a = args(c, 1)[0];
  r.sql = (name == "ceiling" ? std::string("ceil") : name) + "(" + a.sql + ")";
  // A numeric argument keeps its type; anything else is treated as a float.
  r.type = a.type && a.type->isNumeric() ? a.type : ColumnType::of(WireType::Float8, 8);
  // floor and ceiling of an integer are cast so that the value agrees with the integer type
  // reported for it.
  if (r.type->isInteger() && name != "abs" && name != "sign")
    r.sql = "CAST(" + r.sql + " AS INTEGER)";
  return r;
}

Expr ExpressionTranslator::fnMathFunction(const FunctionCall& c) {
  const std::string& name = c.name;
  noExactArgument(c);
  Expr r;
  std::vector<Expr> a = args(c, name == "power" ? 2 : 1);
  // T-SQL's log is the natural logarithm but SQLite's log is base 10, so it must become ln:
  // log(100) is about 4.605, not 2. log10 keeps its name.
  r.sql = (name == "power" ? std::string("pow")
           : name == "log" ? std::string("ln")
                           : name) +
          "(" + joinSql(a, ", ") + ")";
  r.type = ColumnType::of(WireType::Float8, 8);
  return r;
}

Expr ExpressionTranslator::fnRound(const FunctionCall& c) {
  noExactArgument(c);
  Expr r;
  std::vector<Expr> a = args(c, 2);
  // A signed literal keeps kind Number with the sign in its SQL, so -1 has to be caught by looking
  // for the character.
  if (a[1].kind != Expr::Kind::Number || a[1].sql.find_first_of(".-") != std::string::npos)
    throw SqlError::unsupported("round with a negative or computed precision");
  r.sql = "round(" + a[0].sql + ", " + a[1].sql + ")";
  r.type = a[0].type && a[0].type->isNumeric() ? a[0].type : ColumnType::of(WireType::Float8, 8);
  // SQLite's round returns a float even for an integer, 7.0 for 7, so the cast brings it back to
  // the reported type.
  if (r.type->isInteger()) r.sql = "CAST(" + r.sql + " AS INTEGER)";
  return r;
}

Expr ExpressionTranslator::fnSessionName(const FunctionCall& c) {
  const std::string& name = c.name;
  Expr r;
  args(c, 0);
  // The value is read from the session state during translation and written into the SQL as a
  // literal. user_name is 'dbo' for every session.
  std::string v = name == "db_name"      ? ctx_.state.database
                  : name == "user_name"  ? std::string("dbo")
                  : name == "suser_name" ? ctx_.state.user
                                         : ctx_.state.host;
  r.sql = quoteString(v);
  r.type = ColumnType::chars(30);
  return r;
}

Expr ExpressionTranslator::fnObjectId(const FunctionCall& c) {
  Expr r;
  Expr a = args(c, 1)[0];
  // The name is resolved during translation, so it has to be a literal; a column or expression has
  // no value yet.
  if (a.kind != Expr::Kind::String) throw SqlError::unsupported("object_id of a computed name");
  Tokens nameTokens = Tokenizer::tokenize(a.text, true);
  DottedName dn = readDottedName(nameTokens, 0, nameTokens.size());
  // The whole string must be one dotted name; leftover tokens are a syntax error.
  if (dn.end != nameTokens.size()) throw SqlError::syntax(a.text);
  TableRef ref = resolveTableName(ctx_, dn);
  const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
  // A name the catalogue does not hold gives NULL, not an error, so a batch can test whether a
  // table exists.
  r.sql = info ? std::to_string(SqlFunctions::objectId(info->sqliteName)) : "NULL";
  r.type = ColumnType::of(WireType::Int4, 4);
  return r;
}

}  // namespace dbs
