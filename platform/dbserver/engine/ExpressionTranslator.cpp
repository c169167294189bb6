#include "ExpressionTranslator.h"

#include <cstdlib>
#include <functional>

#include "Keywords.h"
#include "SelectTranslator.h"
#include "SqlFunctions.h"
#include "SqlError.h"
#include "SqliteHandles.h"
#include "StatementSplitter.h"
#include "TokenUtil.h"
#include "Tokenizer.h"

namespace dbs {
namespace {

std::string upper(const std::string& s) {
  std::string r = s;
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool isComparison(const Expr& p) {
  if (p.kind != Expr::Kind::Operator) return false;
  const std::string& o = p.text;
  return o == "=" || o == "<>" || o == "!=" || o == "<" || o == ">" || o == "<=" || o == ">=" ||
         o == "!<" || o == "!>";
}
bool isOp(const Expr& p, const char* op) { return p.kind == Expr::Kind::Operator && p.text == op; }
bool isKeyword(const Expr& p, const char* k) {
  return p.kind == Expr::Kind::Keyword && p.text == k;
}
bool isMulOp(const Expr& p) { return isOp(p, "*") || isOp(p, "/") || isOp(p, "%"); }
bool isText(const Expr& x) { return x.kind == Expr::Kind::String || (x.type && x.type->isChar()); }
bool isNum(const Expr& x) { return x.type && x.type->isNumeric(); }
bool isExact(const Expr& x) { return x.type && x.type->isExact(); }
// A char(n) value as T-SQL sees it in a concatenation: blank-padded to n.
std::string padded(const Expr& x) {
  if (!x.type || x.type->wire != WireType::Char) return x.sql;
  return "dbs_pad_char(" + x.sql + ", " + std::to_string(x.type->size) + ")";
}

std::string likeToGlob(const std::string& like) {
  std::string g;
  for (size_t i = 0; i < like.size(); ++i) {
    char c = like[i];
    if (c == '%') {
      g += '*';
    } else if (c == '_') {
      g += '?';
    } else if (c == '[') {
      size_t close = like.find(']', i + 1);
      if (close == std::string::npos) {
        g += "[[]";
      } else {
        g += like.substr(i, close - i + 1);
        i = close;
      }
    } else if (c == '*' || c == '?') {
      g += std::string("[") + c + "]";
    } else {
      g += c;
    }
  }
  return g;
}

Expr keywordPiece(const std::string& lower) {
  Expr k;
  k.kind = Expr::Kind::Keyword;
  k.text = lower;
  k.sql = upper(lower);
  return k;
}

std::string joinSql(const std::vector<Expr>& items, const char* sep) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += sep;
    s += items[i].sql;
  }
  return s;
}

}  // namespace

Expr ExpressionTranslator::translate(const Tokens& t, size_t b, size_t e) {
  if (b >= e) throw SqlError::syntax(b < t.size() ? t[b].text : std::string());
  std::vector<Expr> pieces = scan(t, b, e);
  return combine(pieces);
}

Expr ExpressionTranslator::sub(const Tokens& t, size_t b, size_t e, bool aggregate) {
  ExpressionTranslator child(ctx_, scope_, aggregate || insideAggregate_);
  Expr r = child.translate(t, b, e);
  hasAggregate_ = hasAggregate_ || child.hasAggregate_;
  bareColumns_.insert(bareColumns_.end(), child.bareColumns_.begin(), child.bareColumns_.end());
  return r;
}

std::vector<Expr> ExpressionTranslator::scan(const Tokens& t, size_t b, size_t e) {
  std::vector<Expr> p;
  size_t i = b;
  while (i < e) {
    const Token& k = t[i];
    Expr x;
    switch (k.kind) {
      case TokenKind::Symbol: {
        if (k.text == "(") {
          size_t c = matchingParen(t, i, e);
          p.push_back(paren(t, i, c));
          i = c + 1;
          continue;
        }
        if (k.text == ")" || k.text == "," || k.text == ";" || k.text == ".")
          throw SqlError::syntax(k.text);
        if (k.text == "*=" || k.text == "=*")
          throw SqlError::unsupported("the outer join operator " + k.text);
        if (k.text == "^") throw SqlError::unsupported("the operator ^");
        x.kind = Expr::Kind::Operator;
        x.text = k.text;
        x.sql = k.text == "!=" ? "<>" : k.text == "!<" ? ">=" : k.text == "!>" ? "<=" : k.text;
        break;
      }
      case TokenKind::String:
        x.kind = Expr::Kind::String;
        x.text = k.value;
        x.sql = quoteString(k.value);
        x.type = ColumnType::chars(static_cast<uint32_t>(k.value.size()), false);
        break;
      case TokenKind::Number: {
        x.kind = Expr::Kind::Number;
        x.sql = k.text;
        bool small = false;
        if (!k.isFloat && k.text.size() < 12) {
          long long v = std::strtoll(k.text.c_str(), nullptr, 10);
          small = v <= 2147483647LL;
        }
        x.type = ColumnType::of(small ? WireType::Int4 : WireType::Float8, small ? 4 : 8, false);
        break;
      }
      case TokenKind::Hex: {
        std::string digits = k.value.size() % 2 ? "0" + k.value : k.value;
        x.kind = Expr::Kind::Hex;
        x.sql = "X'" + digits + "'";
        x.type = ColumnType::bytes(static_cast<uint32_t>(digits.size() / 2), false);
        break;
      }
      case TokenKind::Variable:
        x = variable(k);
        break;
      case TokenKind::Word:
      case TokenKind::QuotedIdent: {
        if (k.kind == TokenKind::Word) {
          if (k.lower == "null") {
            x.kind = Expr::Kind::Null;
            x.sql = "NULL";
            break;
          }
          if (k.lower == "case") {
            int level = 0;
            size_t j = i;
            for (; j < e; ++j) {
              if (t[j].isWord("case")) ++level;
              if (t[j].isWord("end") && --level == 0) break;
            }
            if (j >= e) throw SqlError::syntax("case");
            p.push_back(caseBlock(t, i + 1, j));
            i = j + 1;
            continue;
          }
          if (k.isKeyword(KeywordClass::EXPRESSION)) {
            x = keywordPiece(k.lower);
            break;
          }
          if (k.isKeyword(KeywordClass::RESERVED | KeywordClass::STATEMENT))
            throw SqlError::syntax(k.text);
          if (i + 1 < e && t[i + 1].isSymbol("(")) {
            size_t c = matchingParen(t, i + 1, e);
            p.push_back(function(t, k.lower, i + 1, c));
            i = c + 1;
            continue;
          }
        }
        DottedName n = readDottedName(t, i, e);
        if (n.end < e && t[n.end].isSymbol("("))
          throw SqlError::unsupported("the function " + n.text);
        ResolvedColumn rc;
        if (scope_) {
          rc = scope_->resolve(n.parts);
        } else {
          rc.column = n.parts.back();
          rc.sql = quoteName(rc.column);
        }
        x.kind = Expr::Kind::Column;
        x.sql = rc.sql;
        x.text = rc.column;
        x.type = rc.type;
        if (!insideAggregate_) bareColumns_.push_back(lowerCase(rc.column));
        p.push_back(std::move(x));
        i = n.end;
        continue;
      }
    }
    p.push_back(std::move(x));
    ++i;
  }
  return p;
}

Expr ExpressionTranslator::paren(const Tokens& t, size_t open, size_t close) {
  if (close == open + 1) throw SqlError::syntax(")");
  if (t[open + 1].isWord("select")) {
    SelectTranslator st(ctx_, scope_);
    SelectOutput out = st.translate(t, open + 1, close, 0, nullptr);
    Expr r;
    r.sql = "(" + out.sql + ")";
    if (out.columns.size() == 1) r.type = out.columns[0].type;
    if (r.type) r.type->nullable = true;
    return r;
  }
  std::vector<Range> parts = splitList(t, open + 1, close);
  Expr r;
  for (const auto& part : parts) r.items.push_back(sub(t, part.first, part.second, false));
  r.sql = "(" + joinSql(r.items, ", ") + ")";
  if (r.items.size() > 1) {
    r.kind = Expr::Kind::List;
    return r;
  }
  const Expr& inner = r.items[0];
  r.type = inner.type;
  r.text = inner.text;
  r.kind = inner.kind == Expr::Kind::Column ? Expr::Kind::Column : Expr::Kind::Paren;
  return r;
}

Expr ExpressionTranslator::caseBlock(const Tokens& t, size_t b, size_t e) {
  ExpressionTranslator child(ctx_, scope_, insideAggregate_);
  Expr inner = child.translate(t, b, e);
  hasAggregate_ = hasAggregate_ || child.hasAggregate_;
  bareColumns_.insert(bareColumns_.end(), child.bareColumns_.begin(), child.bareColumns_.end());
  Expr r;
  r.sql = "CASE " + inner.sql + " END";
  return r;
}

Expr ExpressionTranslator::variable(const Token& tok) {
  const SessionState& s = ctx_.state;
  Expr x;
  auto number = [&](int64_t v) {
    x.sql = std::to_string(v);
    x.type = ColumnType::of(WireType::Int4, 4, false);
    return x;
  };
  auto text = [&](const std::string& v) {
    x.sql = quoteString(v);
    x.type = ColumnType::chars(static_cast<uint32_t>(v.size() < 30 ? 30 : v.size()), true);
    return x;
  };
  const std::string& n = tok.lower;
  if (n == "@@spid") return number(s.spid);
  if (n == "@@trancount") return number(s.trancount);
  if (n == "@@rowcount") return number(s.lastRowcount);
  if (n == "@@error") return number(s.lastError);
  if (n == "@@nestlevel") return number(0);
  if (n == "@@servername") return text(s.serverName);
  if (n == "@@version") return text(s.version);
  if (n.compare(0, 2, "@@") == 0) throw SqlError::unsupported("the global variable " + tok.text);
  throw SqlError::unsupported("local variables (" + tok.text + ")");
}

Expr ExpressionTranslator::dateTimeLiteral(const Expr& s, bool small) const {
  auto stored = DateTimeText::toStored(s.text, ctx_.state.dateOrder, small);
  if (!stored) throw SqlError::badDateTime(s.text);
  Expr r;
  r.sql = quoteString(*stored);
  r.type =
      ColumnType::of(small ? WireType::SmallDateTime : WireType::DateTime, small ? 4 : 8, false);
  return r;
}

void ExpressionTranslator::convertDateTimeLiterals(std::vector<Expr>& p) {
  const size_t n = p.size();
  auto conv = [&](Expr& target, const Expr& like) {
    const bool small = like.type->wire == WireType::SmallDateTime;
    if (target.kind == Expr::Kind::String) {
      target = dateTimeLiteral(target, small);
    } else if ((target.kind == Expr::Kind::Paren || target.kind == Expr::Kind::List)) {
      for (auto& item : target.items)
        if (item.kind == Expr::Kind::String) item = dateTimeLiteral(item, small);
      target.sql = "(" + joinSql(target.items, ", ") + ")";
    }
  };
  auto leftOperand = [&](size_t i) -> Expr* {
    if (i == 0) return nullptr;
    size_t l = i - 1;
    if (isKeyword(p[l], "not")) {
      if (l == 0) return nullptr;
      --l;
    }
    return p[l].isOperand() ? &p[l] : nullptr;
  };
  // case x when 'literal' then ...: each literal is compared with x.
  if (n > 2 && p[0].isDateTime() && isKeyword(p[1], "when")) {
    for (size_t i = 1; i + 2 < n; ++i)
      if (isKeyword(p[i], "when") && p[i + 1].kind == Expr::Kind::String &&
          isKeyword(p[i + 2], "then"))
        conv(p[i + 1], p[0]);
  }
  for (size_t i = 0; i < n; ++i) {
    if (isComparison(p[i]) && i > 0 && i + 1 < n) {
      if (p[i - 1].isDateTime() && p[i + 1].kind == Expr::Kind::String) conv(p[i + 1], p[i - 1]);
      if (p[i + 1].isDateTime() && p[i - 1].kind == Expr::Kind::String) conv(p[i - 1], p[i + 1]);
    } else if (isKeyword(p[i], "between")) {
      Expr* l = leftOperand(i);
      if (l && l->isDateTime()) {
        if (i + 1 < n) conv(p[i + 1], *l);
        if (i + 3 < n && isKeyword(p[i + 2], "and")) conv(p[i + 3], *l);
      }
    } else if (isKeyword(p[i], "in")) {
      Expr* l = leftOperand(i);
      if (l && l->isDateTime() && i + 1 < n) conv(p[i + 1], *l);
    }
  }
}

void ExpressionTranslator::likePatterns(std::vector<Expr>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (!isKeyword(p[i], "like")) continue;
    size_t l = i;
    if (l > 0 && isKeyword(p[l - 1], "not")) --l;
    if (l > 0 && p[l - 1].isDateTime()) throw SqlError::unsupported("like on a datetime value");
    if (i + 1 < p.size() && p[i + 1].kind == Expr::Kind::String &&
        p[i + 1].text.find('[') != std::string::npos) {
      if (i + 2 < p.size() && isKeyword(p[i + 2], "escape"))
        throw SqlError::unsupported("like with both [] and escape");
      p[i].sql = "GLOB";
      p[i + 1].sql = quoteString(likeToGlob(p[i + 1].text));
    }
  }
}

void ExpressionTranslator::arithmetic(std::vector<Expr>& p) {
  const size_t n = p.size();
  for (size_t i = 1; i < n; ++i) {
    const Expr& o = p[i];
    if (o.kind != Expr::Kind::Operator) continue;
    const bool add = o.text == "+";
    if (!(add || o.text == "-" || isMulOp(o))) continue;
    if (!p[i - 1].isOperand()) continue;  // unary sign
    size_t r = i + 1;
    if (r < n && (isOp(p[r], "+") || isOp(p[r], "-"))) ++r;
    if (r >= n || !p[r].isOperand()) throw SqlError::syntax(o.text);
    Expr& L = p[i - 1];
    Expr& R = p[r];
    if (L.isDateTime() || R.isDateTime())
      throw SqlError::unsupported("arithmetic on datetime values (operator " + o.text + ")");
    if (isExact(L) || isExact(R))
      throw SqlError::unsupported("arithmetic on numeric/decimal values (operator " + o.text + ")");
    if (add) {
      const bool lt = isText(L), rt = isText(R);
      if (lt || rt) {
        if (isNum(L) || isNum(R))
          throw SqlError(
              257, 16,
              "Implicit conversion from datatype 'VARCHAR' to 'INT' is not allowed.  Use the "
              "CONVERT function to run this query.");
        // SQLite's || binds tighter than * and /; T-SQL's + does not.
        if ((i >= 2 && isMulOp(p[i - 2])) || (r + 1 < n && isMulOp(p[r + 1])))
          throw SqlError::unsupported("string concatenation mixed with * / %");
        p[i].sql = "||";
        p[i].text = "||";
        L.sql = padded(L);
        R.sql = padded(R);
        if (L.type && L.type->wire == WireType::Char) L.type->wire = WireType::VarChar;
        if (R.type && R.type->wire == WireType::Char) R.type->wire = WireType::VarChar;
      } else if (!isNum(L) && !isNum(R) && L.kind != Expr::Kind::Null &&
                 R.kind != Expr::Kind::Null) {
        throw SqlError::unsupported(
            "'+' between operands whose type is not known (addition or concatenation)");
      }
    } else if (o.text == "/" || o.text == "%") {
      R.sql = "dbs_nz(" + R.sql + ")";
    }
  }
}

void ExpressionTranslator::exactLiterals(std::vector<Expr>& p) {
  // A number literal compared with a numeric/decimal value goes in as text: the
  // column's collation then compares every digit, where a double would not.
  auto asText = [](Expr& x) {
    if (x.kind == Expr::Kind::Number) {
      x.sql = quoteString(x.sql);
    } else if (x.kind == Expr::Kind::Paren || x.kind == Expr::Kind::List) {
      for (auto& item : x.items)
        if (item.kind == Expr::Kind::Number) item.sql = quoteString(item.sql);
      x.sql = "(" + joinSql(x.items, ", ") + ")";
    }
  };
  const size_t n = p.size();
  for (size_t i = 1; i < n; ++i) {
    const bool cmp = isComparison(p[i]) && i + 1 < n;
    const bool range = isKeyword(p[i], "between") || isKeyword(p[i], "in");
    if (!cmp && !range) continue;
    size_t l = i - 1;
    if (range && isKeyword(p[l], "not") && l > 0) --l;
    if (cmp && isExact(p[i + 1])) asText(p[i - 1]);
    if (!isExact(p[l])) continue;
    if (i + 1 < n) asText(p[i + 1]);
    if (isKeyword(p[i], "between") && i + 3 < n && isKeyword(p[i + 2], "and")) asText(p[i + 3]);
  }
}

void ExpressionTranslator::sharedPrecedence(const std::vector<Expr>& p) {
  // T-SQL's + - & | share one level, left to right; SQLite binds + - tighter, so
  // "a & b + c" would group as a & (b + c) there.
  bool bitwise = false;
  for (size_t i = 1; i < p.size(); ++i) {
    if (isOp(p[i], "&") || isOp(p[i], "|")) bitwise = true;
    if (bitwise && (isOp(p[i], "+") || isOp(p[i], "-")) && p[i - 1].isOperand())
      throw SqlError::unsupported("+ or - after & or | without parentheses");
    if (p[i].kind == Expr::Kind::Keyword || isComparison(p[i])) bitwise = false;
  }
}

void ExpressionTranslator::blankPaddedComparisons(std::vector<Expr>& p) {
  // Trailing blanks never count in T-SQL comparisons. Columns compare with RTRIM
  // already; a computed text against a text needs it said.
  auto whole = [&](size_t i, int dir) {
    size_t j = dir < 0 ? i - 1 : i + 1;
    return dir < 0 ? (j == 0 || p[j - 1].kind == Expr::Kind::Keyword)
                   : (j + 1 >= p.size() || p[j + 1].kind == Expr::Kind::Keyword);
  };
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    if (!isComparison(p[i])) continue;
    Expr& l = p[i - 1];
    Expr& r = p[i + 1];
    if (!isText(l) || !isText(r)) continue;
    if ((l.kind == Expr::Kind::Column && whole(i, -1)) ||
        (r.kind == Expr::Kind::Column && whole(i, 1)))
      continue;
    if (whole(i, 1))
      r.sql += " COLLATE RTRIM";
    else if (whole(i, -1))
      l.sql += " COLLATE RTRIM";
  }
}

Expr ExpressionTranslator::combine(std::vector<Expr>& p) {
  const size_t n = p.size();
  // T-SQL's "x = NULL" is true for a NULL x (ansinull off).
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!(isOp(p[i], "=") || isOp(p[i], "<>") || isOp(p[i], "!="))) continue;
    const bool eq = p[i].text == "=";
    if (p[i + 1].kind == Expr::Kind::Null && p[i - 1].isOperand()) {
      p[i].sql = eq ? "IS" : "IS NOT";
    } else if (p[i - 1].kind == Expr::Kind::Null && p[i + 1].isOperand() &&
               (i + 2 >= n || p[i + 2].kind == Expr::Kind::Keyword) &&
               (i < 2 || p[i - 2].kind == Expr::Kind::Keyword)) {
      std::swap(p[i - 1], p[i + 1]);
      p[i].sql = eq ? "IS" : "IS NOT";
    }
  }
  // SQLite never finds a blob equal to a number or text; the server converts, in a
  // way that depends on its byte order. Refuse instead of answering "no rows".
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!isComparison(p[i])) continue;
    const Expr& l = p[i - 1];
    const Expr& r = p[i + 1];
    if ((l.kind == Expr::Kind::Hex && r.type && !r.type->isBinary()) ||
        (r.kind == Expr::Kind::Hex && l.type && !l.type->isBinary()))
      throw SqlError::unsupported("comparing a binary literal with a number or text");
  }
  convertDateTimeLiterals(p);
  likePatterns(p);
  sharedPrecedence(p);
  arithmetic(p);
  exactLiterals(p);
  blankPaddedComparisons(p);
  if (n == 1) return p[0];
  Expr r;
  std::string sql;
  bool logical = false, concat = false, arith = false, anyFloat = false, allNum = true;
  uint32_t chars = 0;
  for (const auto& x : p) {
    if (!sql.empty()) sql += ' ';
    sql += x.sql;
    if (x.kind == Expr::Kind::Keyword || isComparison(x)) logical = true;
    if (isOp(x, "||")) concat = true;
    if (x.kind == Expr::Kind::Operator && !isComparison(x)) arith = true;
    if (x.isOperand() && x.kind != Expr::Kind::Null) {
      if (!isNum(x)) allNum = false;
      if (x.type && x.type->isFloat()) anyFloat = true;
      chars += x.type ? x.type->size : 0;
    }
  }
  r.sql = sql;
  if (!logical && concat)
    r.type = ColumnType::chars(chars > 0 ? chars : 255);
  else if (!logical && arith && allNum)
    r.type = anyFloat ? ColumnType::of(WireType::Float8, 8) : ColumnType::of(WireType::Int4, 4);
  return r;
}

Expr ExpressionTranslator::convert(const Tokens& t, size_t b, size_t e) {
  std::vector<Range> args = splitList(t, b, e);
  if (args.size() < 2 || args.size() > 3) throw SqlError::syntax("convert");
  // The target type: words, then optional (n[, m]).
  std::string typeName;
  long a1 = 0, a2 = 0;
  size_t i = args[0].first;
  for (; i < args[0].second && t[i].isWord(); ++i)
    typeName += (typeName.empty() ? "" : " ") + t[i].lower;
  if (i < args[0].second && t[i].isSymbol("(")) {
    // varchar(max) and varchar(0) do not exist in the dialect: refused, never cut short.
    const bool number = i + 1 < args[0].second && t[i + 1].kind == TokenKind::Number &&
                        !t[i + 1].isFloat && std::atol(t[i + 1].text.c_str()) > 0;
    if (!number)
      throw SqlError::unsupported("convert to " + rangeText(t, args[0].first, args[0].second));
    a1 = std::atol(t[i + 1].text.c_str());
    if (i + 3 < args[0].second && t[i + 3].kind == TokenKind::Number)
      a2 = std::atol(t[i + 3].text.c_str());
  }
  if ((typeName == "varchar" || typeName == "char") && a1 == 0) a1 = 30;
  auto decl = TypeNames::declare(typeName, a1, a2);
  if (!decl)
    throw SqlError::unsupported("convert to " + rangeText(t, args[0].first, args[0].second));
  Expr v = sub(t, args[1].first, args[1].second, false);
  int style = 0;
  if (args.size() == 3) {
    if (args[2].second != args[2].first + 1 || t[args[2].first].kind != TokenKind::Number)
      throw SqlError::unsupported("a convert style that is not a number");
    style = std::atoi(t[args[2].first].text.c_str());
  }
  Expr r;
  const ColumnType& ct = decl->type;
  r.type = ct;
  r.type->nullable = !v.type || v.type->nullable;
  // An exact value converts to an integer through its value, not its text.
  if (isExact(v) && ct.isInteger()) v.sql = "dbs_to_float(" + v.sql + ")";
  switch (ct.wire) {
    case WireType::Numeric:
    case WireType::Decimal:
      r.sql = "dbs_to_numeric(" + v.sql + ", " + std::to_string(ct.precision) + ", " +
              std::to_string(ct.scale) + ")";
      break;
    case WireType::Int1:
      r.sql = "dbs_to_int(" + v.sql + ", 0, 255)";
      break;
    case WireType::Int2:
      r.sql = "dbs_to_int(" + v.sql + ", -32768, 32767)";
      break;
    case WireType::Int4:
      r.sql = "dbs_to_int(" + v.sql + ", -2147483648, 2147483647)";
      break;
    case WireType::Bit:
      r.sql = "dbs_bit(" + v.sql + ")";
      break;
    case WireType::Real:
    case WireType::Float8:
      r.sql = "dbs_to_float(" + v.sql + ")";
      break;
    case WireType::VarChar:
    case WireType::LongChar:
    case WireType::Text:
    case WireType::Char: {
      std::string inner =
          v.isDateTime() ? "dbs_dt_format(" + v.sql + ", " + std::to_string(style) + ")" : v.sql;
      r.sql = "dbs_to_char(" + inner + ", " + std::to_string(ct.size) + ")";
      if (ct.wire == WireType::Char)
        r.sql = "dbs_pad_char(" + r.sql + ", " + std::to_string(ct.size) + ")";
      break;
    }
    case WireType::DateTime:
    case WireType::SmallDateTime: {
      const bool small = ct.wire == WireType::SmallDateTime;
      if (v.kind == Expr::Kind::String) return dateTimeLiteral(v, small);
      r.sql = "dbs_datetime(" + v.sql + ", " + (small ? "1" : "0") + ")";
      break;
    }
    case WireType::Image:
    case WireType::Binary:
    case WireType::VarBinary:
      r.sql = "CAST(" + v.sql + " AS BLOB)";
      break;
  }
  return r;
}

}  // namespace dbs
