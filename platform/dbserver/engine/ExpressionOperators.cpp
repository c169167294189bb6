// The operators of an expression as a tree: each run of operands and operators
// between the keywords is parsed by precedence climbing, and the dialect's rules
// are applied to each node, which sees its whole operands, not its neighbours.
#include "ExpressionTranslator.h"
#include "SqlError.h"
#include "SqliteHandles.h"

namespace dbs {
namespace {

bool isOp(const Expr& p, const char* op) { return p.kind == Expr::Kind::Operator && p.text == op; }
bool isComparisonOp(const std::string& o) {
  return o == "=" || o == "<>" || o == "!=" || o == "<" || o == ">" || o == "<=" || o == ">=" ||
         o == "!<" || o == "!>";
}
bool isText(const Expr& x) { return x.kind == Expr::Kind::String || (x.type && x.type->isChar()); }
bool isNum(const Expr& x) { return x.type && x.type->isNumeric(); }
bool isUnary(const Expr& p) { return isOp(p, "-") || isOp(p, "+") || isOp(p, "~"); }

// T-SQL binding strength of a binary operator; 0: none. + - & | ^ share a level.
int level(const Expr& p) {
  if (p.kind != Expr::Kind::Operator) return 0;
  const std::string& o = p.text;
  if (o == "*" || o == "/" || o == "%") return 3;
  if (o == "+" || o == "-" || o == "&" || o == "|" || o == "^") return 2;
  if (isComparisonOp(o)) return 1;
  return 0;
}

// SQLite's binding strength of the operator written between two operands.
int sqliteLevel(const std::string& op) {
  if (op == "||") return 7;
  if (op == "*" || op == "/" || op == "%") return 6;
  if (op == "+" || op == "-") return 5;
  if (op == "&" || op == "|") return 4;
  if (op == "<" || op == ">" || op == "<=" || op == ">=") return 3;
  return 2;  // = <> IS IS NOT
}

// A child as it must be written under an operator of SQLite strength `parent`, so
// that SQLite groups it as the tree does.
std::string operand(const Expr& x, int parent, bool right) {
  if (x.bind == 0) return x.sql;
  if (x.bind > parent || (!right && x.bind == parent)) return x.sql;
  return "(" + x.sql + ")";
}

// A char(n) value as T-SQL sees it in a concatenation: blank-padded to n.
std::string padded(const Expr& x) {
  if (!x.type || x.type->wire != WireType::Char) return x.sql;
  return "dbs_pad_char(" + x.sql + ", " + std::to_string(x.type->size) + ")";
}

// A literal as it was read, not yet rewritten (a sign, a conversion) on its way.
bool plainLiteral(const Expr& x) {
  if (!x.literal || x.bind != 0) return false;
  if (x.kind == Expr::Kind::String)
    return x.literal->kind == TokenKind::String && x.sql == quoteString(x.literal->value);
  return x.kind == Expr::Kind::Number && x.literal->kind == TokenKind::Number &&
         x.sql == x.literal->text;
}

[[noreturn]] void implicitConversion() {
  throw SqlError(257, 16,
                 "Implicit conversion from datatype 'VARCHAR' to 'INT' is not allowed.  Use the "
                 "CONVERT function to run this query.");
}

}  // namespace

void ExpressionTranslator::dateTimeOperand(Expr& target, const Expr& like) const {
  const bool small = like.type->wire == WireType::SmallDateTime;
  if (target.kind == Expr::Kind::String) {
    target = dateTimeLiteral(target, small);
  } else if (target.kind == Expr::Kind::Paren || target.kind == Expr::Kind::List) {
    for (auto& item : target.items)
      if (item.kind == Expr::Kind::String) item = dateTimeLiteral(item, small);
    target.sql = "(" + joinSql(target.items) + ")";
  }
}

void ExpressionTranslator::operatorTrees(std::vector<Expr>& p) {
  std::vector<Expr> out;
  size_t i = 0;
  while (i < p.size()) {
    if (operandAt(p, i))
      out.push_back(climb(p, i, 1));
    else
      out.push_back(std::move(p[i++]));
  }
  p = std::move(out);
}

bool ExpressionTranslator::operandAt(const std::vector<Expr>& p, size_t i) const {
  while (i < p.size() && isUnary(p[i])) ++i;
  return i < p.size() && p[i].isOperand();
}

Expr ExpressionTranslator::climb(std::vector<Expr>& p, size_t& i, int minLevel) {
  // Depth is bounded by the three levels; signs are taken in a loop.
  Expr left = signed_(p, i);
  while (i < p.size() && level(p[i]) >= minLevel) {
    const int lv = level(p[i]);
    if (!operandAt(p, i + 1)) {
      if (lv == 1) break;  // "> all (...)" and the like: left to SQLite
      throw SqlError::syntax(p[i].text);
    }
    Expr op = std::move(p[i++]);
    Expr right = climb(p, i, lv + 1);
    left = lv == 1 ? comparison(std::move(left), op, std::move(right))
                   : arithmetic(std::move(left), op, std::move(right));
  }
  return left;
}

Expr ExpressionTranslator::signed_(std::vector<Expr>& p, size_t& i) {
  size_t first = i;
  while (isUnary(p[i])) ++i;
  Expr x = std::move(p[i++]);
  for (size_t k = i - 1; k-- > first;) {
    // A signed number literal stays a literal, so that a numeric/decimal value
    // takes it from its text with every digit.
    if (x.kind == Expr::Kind::Number && p[k].text != "~" && x.sql[0] != '-' && x.sql[0] != '+') {
      if (p[k].text == "-") x.sql = "-" + x.sql;
      continue;
    }
    Expr r;
    r.kind = Expr::Kind::Operation;
    r.text = p[k].text;
    if (x.isDateTime() || isExact(x))
      throw SqlError::unsupported("the sign " + p[k].text + " on a " +
                                  (x.isDateTime() ? "datetime" : "numeric/decimal") + " value");
    r.sql = p[k].sql + " " + x.sql;
    r.type = x.type;
    r.items.push_back(std::move(x));
    x = std::move(r);
  }
  return x;
}

Expr ExpressionTranslator::arithmetic(Expr L, const Expr& o, Expr R) {
  Expr r;
  r.kind = Expr::Kind::Operation;
  r.text = o.text;
  const bool add = o.text == "+";
  const bool mul = o.text == "*" || o.text == "/" || o.text == "%";
  if (add || mul || o.text == "-") {
    if (L.isDateTime() || R.isDateTime())
      throw SqlError::unsupported("arithmetic on datetime values (operator " + o.text + ")");
    if (isExact(L) || isExact(R))
      throw SqlError::unsupported("arithmetic on numeric/decimal values (operator " + o.text + ")");
  }
  std::string op = o.sql;
  bool concat = false;
  if (add && (isText(L) || isText(R))) {
    if (isNum(L) || isNum(R)) implicitConversion();
    concat = true;
    op = "||";
    L.sql = padded(L);
    R.sql = padded(R);
  } else if (mul && (isText(L) || isText(R))) {
    if (isNum(L) || isNum(R)) implicitConversion();
    throw SqlError::unsupported("the operator " + o.text + " on text values");
  } else if (add && !isNum(L) && !isNum(R) && L.kind != Expr::Kind::Null &&
             R.kind != Expr::Kind::Null) {
    throw SqlError::unsupported(
        "'+' between operands whose type is not known (addition or concatenation)");
  }
  if (o.text == "/" || o.text == "%") {
    R.sql = "dbs_nz(" + R.sql + ")";
    R.bind = 0;
  }
  if (o.text == "^") {
    // SQLite has no exclusive or.
    r.sql = "dbs_xor(" + L.sql + ", " + R.sql + ")";
  } else {
    r.bind = sqliteLevel(op);
    r.sql = operand(L, r.bind, false) + " " + op + " " + operand(R, r.bind, true);
  }
  if (concat) {
    uint32_t chars = (L.type ? L.type->size : 0) + (R.type ? R.type->size : 0);
    r.type = ColumnType::chars(chars > 0 ? chars : 255);
  } else {
    auto numOrNull = [](const Expr& x) { return x.kind == Expr::Kind::Null || isNum(x); };
    const bool anyFloat = (L.type && L.type->isFloat()) || (R.type && R.type->isFloat());
    if (numOrNull(L) && numOrNull(R))
      r.type = anyFloat ? ColumnType::of(WireType::Float8, 8) : ColumnType::of(WireType::Int4, 4);
  }
  r.items.push_back(std::move(L));
  r.items.push_back(std::move(R));
  return r;
}

Expr ExpressionTranslator::comparison(Expr L, const Expr& o, Expr R) {
  Expr r;
  r.kind = Expr::Kind::Operation;
  r.text = o.text;
  std::string op = o.sql;
  // T-SQL's "x = NULL" is true for a NULL x (ansinull off).
  if (o.text == "=" || o.text == "<>" || o.text == "!=") {
    const bool eq = o.text == "=";
    if (L.kind == Expr::Kind::Null && R.kind != Expr::Kind::Null) std::swap(L, R);
    if (R.kind == Expr::Kind::Null) op = eq ? "IS" : "IS NOT";
  }
  // SQLite never finds a blob equal to a number or text; the server converts, in a
  // way that depends on its byte order. Refuse instead of answering "no rows".
  if ((L.kind == Expr::Kind::Hex && R.type && !R.type->isBinary()) ||
      (R.kind == Expr::Kind::Hex && L.type && !L.type->isBinary()))
    throw SqlError::unsupported("comparing a binary literal with a number or text");
  // A literal compared with a column becomes what the column's type alone decides,
  // whatever its value: it can be a parameter.
  using Use = LiteralParameters::Use;
  const bool literalRight = L.kind == Expr::Kind::Column && plainLiteral(R);
  const bool literalLeft = !literalRight && R.kind == Expr::Kind::Column && plainLiteral(L);
  const Token* literal = nullptr;
  Use use = Use::Compared;
  if (ctx_.params && (literalLeft || literalRight)) {
    const Expr& column = literalRight ? L : R;
    const Expr& lit = literalRight ? R : L;
    literal = lit.literal;
    if (column.isDateTime() && lit.kind == Expr::Kind::String)
      use = column.type->wire == WireType::SmallDateTime ? Use::ComparedSmallDateTime
                                                         : Use::ComparedDateTime;
    else if (isExact(column) && lit.kind == Expr::Kind::Number)
      use = Use::ComparedAsText;
  }
  if (L.isDateTime()) dateTimeOperand(R, L);
  if (R.isDateTime()) dateTimeOperand(L, R);
  if (isExact(R)) numberAsText(L);
  if (isExact(L)) numberAsText(R);
  r.bind = sqliteLevel(op);
  std::string ls = operand(L, r.bind, false), rs = operand(R, r.bind, true);
  if (literal) {
    std::string& side = literalRight ? rs : ls;
    if (auto p = ctx_.params->add(literal, use, DeclaredType(), side)) side = *p;
  }
  // Trailing blanks never count in T-SQL comparisons. Columns compare with RTRIM
  // already; a computed text against a text needs it said.
  if (isText(L) && isText(R) && L.kind != Expr::Kind::Column && R.kind != Expr::Kind::Column) {
    if (R.bind == 0 || L.bind != 0)
      rs = (R.bind == 0 ? rs : "(" + R.sql + ")") + " COLLATE RTRIM";
    else
      ls += " COLLATE RTRIM";
  }
  r.sql = ls + " " + op + " " + rs;
  r.items.push_back(std::move(L));
  r.items.push_back(std::move(R));
  return r;
}

}  // namespace dbs
