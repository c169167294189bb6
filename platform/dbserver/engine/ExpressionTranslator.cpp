/*
 * Translates one T-SQL expression in two passes. scan turns the tokens into a flat row of pieces
 * (operands, operators and keywords), and combine folds the operators into trees, adjusts the
 * operands around keywords such as between and like, and joins what is left with spaces.
 * Parentheses, case blocks and converted values go through child translators, whose aggregate flag
 * and bare column names are merged back, so a caller reads both only after translate has returned.
 * Literal pieces keep pointers into the token list, which therefore has to outlive them.
 */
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
  // toupper is undefined for negative values, and a plain char above 127 may be negative, hence
  // the step through unsigned char.
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The comparison is exact and piece texts are lower case, so k has to be given in lower case.
bool isKeyword(const Expr& p, const char* k) {
  return p.kind == Expr::Kind::Keyword && p.text == k;
}

// Rewrites a LIKE pattern for GLOB, the SQLite operator that knows character sets. For example,
// a_[0-9]% becomes a?[0-9]*.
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
      // A '[' that is never closed stands for itself, and GLOB needs it inside a set to read it
      // that way.
      if (close == std::string::npos) {
        g += "[[]";
      } else {
        // The set is copied whole and i jumps to its ']', so a % or _ inside the brackets stays an
        // ordinary character.
        g += like.substr(i, close - i + 1);
        i = close;
      }
    } else if (c == '*' || c == '?') {
      // These two are wildcards only in GLOB. A set of one character makes them match literally: *
      // becomes [*].
      g += std::string("[") + c + "]";
    } else {
      g += c;
    }
  }
  return g;
}

// The lower-case text is what the keyword rules test; the upper-case form is what goes into the
// SQL.
Expr keywordPiece(const std::string& lower) {
  Expr k;
  k.kind = Expr::Kind::Keyword;
  k.text = lower;
  k.sql = upper(lower);
  return k;
}

}  // namespace

std::string joinSql(const std::vector<Expr>& items, const char* sep) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += sep;
    s += items[i].sql;
  }
  return s;
}

// The kind stays Number after quoting, so a second call on the same piece would quote it twice. In
// a list only plain number elements change, and the list's own text is then rebuilt from them: (1,
// 2.50) becomes ('1', '2.50').
void numberAsText(Expr& x) {
  if (x.kind == Expr::Kind::Number) {
    x.sql = quoteString(x.sql);
  } else if (x.kind == Expr::Kind::Paren || x.kind == Expr::Kind::List) {
    for (auto& item : x.items)
      if (item.kind == Expr::Kind::Number) item.sql = quoteString(item.sql);
    x.sql = "(" + joinSql(x.items) + ")";
  }
}

Expr ExpressionTranslator::translate(const TokenRange& r) {
  // An empty range has no token of its own. The error names the token at its start position, which
  // lies just behind the gap, or nothing at the end of the input.
  if (r.empty()) throw SqlError::syntax(r.begin < r.tokens.size() ? r.front().text : std::string());
  std::vector<Expr> pieces = scan(r);
  return combine(pieces);
}

// The child starts with empty results of its own, so they have to be added to this translator's
// afterwards. Being inside an aggregate is inherited: passing false does not switch it off for a
// nested expression.
Expr ExpressionTranslator::sub(const TokenRange& range, bool aggregate) {
  ExpressionTranslator child(ctx_, scope_, aggregate || insideAggregate_);
  Expr r = child.translate(range);
  hasAggregate_ = hasAggregate_ || child.hasAggregate_;
  bareColumns_.insert(bareColumns_.end(), child.bareColumns_.begin(), child.bareColumns_.end());
  return r;
}

// Walks the range once. Branches that consume several tokens push their piece, move i themselves
// and continue; the others leave the switch, and the end of the loop pushes x and steps over one
// token.
std::vector<Expr> ExpressionTranslator::scan(const TokenRange& r) {
  const Tokens& t = r.tokens;
  const size_t e = r.end;
  std::vector<Expr> p;
  size_t i = r.begin;
  while (i < e) {
    const Token& k = t[i];
    Expr x;
    switch (k.kind) {
      case TokenKind::Symbol: {
        if (k.text == "(") {
          size_t c = matchingParen(t, i, e);
          p.push_back(paren(r.part(i + 1, c)));
          i = c + 1;
          continue;
        }
        // Commas of lists and arguments are split off before their parts get here, and
        // readDottedName takes the dots of names, so one of these at this level is misplaced.
        if (k.text == ")" || k.text == "," || k.text == ";" || k.text == ".")
          throw SqlError::syntax(k.text);
        if (k.text == "*=" || k.text == "=*")
          throw SqlError::unsupported("the outer join operator " + k.text);
        x.kind = Expr::Kind::Operator;
        x.text = k.text;
        // Only the SQL gets the SQLite spelling; text keeps the operator as it was written.
        x.sql = k.text == "!=" ? "<>" : k.text == "!<" ? ">=" : k.text == "!>" ? "<=" : k.text;
        break;
      }
      case TokenKind::String:
        x.kind = Expr::Kind::String;
        x.literal = &k;
        x.text = k.value;
        x.sql = quoteString(k.value);
        x.type = ColumnType::chars(static_cast<uint32_t>(k.value.size()), false);
        break;
      case TokenKind::Number: {
        x.kind = Expr::Kind::Number;
        x.literal = &k;
        x.sql = k.text;
        bool small = false;
        // With fewer than 12 characters strtoll cannot overflow. 2147483647 is still an Int4,
        // while 2147483648 and longer numbers become Float8.
        if (!k.isFloat && k.text.size() < 12) {
          long long v = std::strtoll(k.text.c_str(), nullptr, 10);
          small = v <= 2147483647LL;
        }
        x.type = ColumnType::of(small ? WireType::Int4 : WireType::Float8, small ? 4 : 8, false);
        break;
      }
      case TokenKind::Hex: {
        // A SQLite blob literal needs an even number of digits: 0x123 is written as X'0123', two
        // bytes long.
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
            // Counts nested case words to find the matching end. A case within a case gives the
            // levels 1, 2, 1, 0, and the block closes at 0.
            int level = 0;
            size_t j = i;
            for (; j < e; ++j) {
              if (t[j].isWord("case")) ++level;
              if (t[j].isWord("end") && --level == 0) break;
            }
            if (j >= e) throw SqlError::syntax("case");
            p.push_back(caseBlock(r.part(i + 1, j)));
            i = j + 1;
            continue;
          }
          // Has to come before the next test: else is both an expression and a statement keyword,
          // and would be refused there. It also precedes the function test, so the list in "in (1,
          // 2)" becomes a piece of its own and not an argument list.
          if (k.isKeyword(KeywordClass::EXPRESSION)) {
            x = keywordPiece(k.lower);
            break;
          }
          if (k.isKeyword(KeywordClass::RESERVED | KeywordClass::STATEMENT))
            throw SqlError::syntax(k.text);
          // Words such as left and right are keywords only in a from clause, so they pass the
          // tests above and can be called as functions.
          if (i + 1 < e && t[i + 1].isSymbol("(")) {
            size_t c = matchingParen(t, i + 1, e);
            p.push_back(function(k.lower, r.part(i + 2, c)));
            i = c + 1;
            continue;
          }
        }
        DottedName n = readDottedName(t, i, e);
        // Plain function names were handled above. What is left here is a quoted or dotted name
        // before a parenthesis, which is refused.
        if (n.end < e && t[n.end].isSymbol("("))
          throw SqlError::unsupported("the function " + n.text);
        ResolvedColumn rc;
        if (scope_) {
          rc = scope_->resolve(n.parts);
        } else {
          // Without a scope there is nothing to resolve against: only the last part of the name is
          // used, so a.b.c becomes the quoted c.
          rc.column = n.parts.back();
          rc.sql = quoteName(rc.column);
        }
        x.kind = Expr::Kind::Column;
        x.sql = rc.sql;
        x.text = rc.column;
        x.type = rc.type;
        // Columns inside an aggregate are left out, so that the caller can tell which ones are
        // used per row.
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

// Handles a subquery, a list of several elements and a single expression in parentheses. The
// elements stay in items so that later rules can still change them one by one.
Expr ExpressionTranslator::paren(const TokenRange& inside) {
  if (inside.empty()) throw SqlError::syntax(")");
  if (inside.front().isWord("select")) {
    SelectTranslator st(ctx_, scope_);
    SelectOutput out = st.translate(inside.tokens, inside.begin, inside.end, 0, nullptr);
    Expr r;
    r.sql = "(" + out.sql + ")";
    if (out.columns.size() == 1) r.type = out.columns[0].type;
    // A subquery that finds no row yields null, even when its column cannot be null.
    if (r.type) r.type->nullable = true;
    return r;
  }
  std::vector<Range> parts = splitList(inside.tokens, inside.begin, inside.end);
  Expr r;
  for (const auto& part : parts)
    r.items.push_back(sub(inside.part(part.first, part.second), false));
  r.sql = "(" + joinSql(r.items, ", ") + ")";
  if (r.items.size() > 1) {
    r.kind = Expr::Kind::List;
    return r;
  }
  const Expr& inner = r.items[0];
  r.type = inner.type;
  r.text = inner.text;
  // A column in parentheses still counts as a column and keeps its name. Anything else becomes
  // Paren, so a string literal in parentheses is no longer treated as a bare String.
  r.kind = inner.kind == Expr::Kind::Column ? Expr::Kind::Column : Expr::Kind::Paren;
  return r;
}

// The child sees only what lies between case and end, so in "case x when ..." the operand x is its
// first piece, where convertDateTimeLiterals looks for it. The result has no type, and as CASE and
// END enclose it, it stays an atom for the operator rules.
Expr ExpressionTranslator::caseBlock(const TokenRange& range) {
  ExpressionTranslator child(ctx_, scope_, insideAggregate_);
  Expr inner = child.translate(range);
  hasAggregate_ = hasAggregate_ || child.hasAggregate_;
  bareColumns_.insert(bareColumns_.end(), child.bareColumns_.begin(), child.bareColumns_.end());
  Expr r;
  r.sql = "CASE " + inner.sql + " END";
  return r;
}

// Session values are written into the SQL as constants at translation time. The text is therefore
// right only for the run it was made for: reused later, it would repeat an old @@rowcount.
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

// The text is read with the session's date order, so the same literal can give a different stored
// value in another session.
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
  // Finds the value to the left of a keyword and skips a not: in "a not between b and c" it steps
  // from between over not to a. The pointer goes into p, which must not change size while it is in
  // use.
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
        dateTimeOperand(p[i + 1], p[0]);
  }
  for (size_t i = 0; i < n; ++i) {
    if (isKeyword(p[i], "between")) {
      Expr* l = leftOperand(i);
      if (l && l->isDateTime()) {
        // With between at i, the lower bound is at i + 1, the and at i + 2 and the upper bound at
        // i + 3.
        if (i + 1 < n) dateTimeOperand(p[i + 1], *l);
        if (i + 3 < n && isKeyword(p[i + 2], "and")) dateTimeOperand(p[i + 3], *l);
      }
    } else if (isKeyword(p[i], "in")) {
      Expr* l = leftOperand(i);
      if (l && l->isDateTime() && i + 1 < n) dateTimeOperand(p[i + 1], *l);
    }
  }
}

// SQLite's LIKE has no character sets, so a literal pattern with '[' switches to GLOB: name like
// '[ab]%' becomes name GLOB '[ab]*'. A not before it stays in place, and other patterns keep LIKE.
void ExpressionTranslator::likePatterns(std::vector<Expr>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (!isKeyword(p[i], "like")) continue;
    size_t l = i;
    if (l > 0 && isKeyword(p[l - 1], "not")) --l;
    if (l > 0 && p[l - 1].isDateTime()) throw SqlError::unsupported("like on a datetime value");
    if (i + 1 < p.size() && p[i + 1].kind == Expr::Kind::String &&
        p[i + 1].text.find('[') != std::string::npos) {
      // GLOB takes no escape clause, so the two cannot be combined.
      if (i + 2 < p.size() && isKeyword(p[i + 2], "escape"))
        throw SqlError::unsupported("like with both [] and escape");
      p[i].sql = "GLOB";
      p[i + 1].sql = quoteString(likeToGlob(p[i + 1].text));
    }
  }
}

void ExpressionTranslator::exactLiterals(std::vector<Expr>& p) {
  // Number literals in between/in against a numeric/decimal value go in as text
  // (comparisons do the same in their node).
  const size_t n = p.size();
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!isKeyword(p[i], "between") && !isKeyword(p[i], "in")) continue;
    size_t l = i - 1;
    if (isKeyword(p[l], "not") && l > 0) --l;
    if (!isExact(p[l])) continue;
    // For between this is the lower bound, for in the whole list: with a numeric price, "price
    // between 1 and 2.50" compares with '1' and '2.50'.
    numberAsText(p[i + 1]);
    if (isKeyword(p[i], "between") && i + 3 < n && isKeyword(p[i + 2], "and"))
      numberAsText(p[i + 3]);
  }
}

// Operators are folded first, so that the neighbour of a keyword is a whole operand and not the
// last term of a sum. The rules after that edit the SQL of single pieces, so they must run before
// the texts are joined. A lone piece is returned with its kind and type, by which callers
// recognise literals and columns.
Expr ExpressionTranslator::combine(std::vector<Expr>& p) {
  operatorTrees(p);
  convertDateTimeLiterals(p);
  likePatterns(p);
  exactLiterals(p);
  if (p.size() == 1) return p[0];
  // Keywords join the nodes: a predicate, which has no T-SQL type.
  Expr r;
  for (const auto& x : p) r.sql += (r.sql.empty() ? "" : " ") + x.sql;
  return r;
}

// Reads the target type, translates the value and wraps it in the conversion function for that
// type, with the limits written into the call.
Expr ExpressionTranslator::convert(const TokenRange& range) {
  const Tokens& t = range.tokens;
  std::vector<Range> args = splitList(t, range.begin, range.end);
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
    // The tokens are "(", n, "," and m, so m is three places after the parenthesis: numeric(10, 2)
    // gives 10 and 2.
    if (i + 3 < args[0].second && t[i + 3].kind == TokenKind::Number)
      a2 = std::atol(t[i + 3].text.c_str());
  }
  // varchar and char without a length get 30.
  if ((typeName == "varchar" || typeName == "char") && a1 == 0) a1 = 30;
  auto decl = TypeNames::declare(typeName, a1, a2);
  if (!decl)
    throw SqlError::unsupported("convert to " + rangeText(t, args[0].first, args[0].second));
  Expr v = sub(range.part(args[1].first, args[1].second), false);
  int style = 0;
  if (args.size() == 3) {
    if (args[2].second != args[2].first + 1 || t[args[2].first].kind != TokenKind::Number)
      throw SqlError::unsupported("a convert style that is not a number");
    style = std::atoi(t[args[2].first].text.c_str());
  }
  Expr r;
  const ColumnType& ct = decl->type;
  r.type = ct;
  // A value whose type is unknown has to be taken as one that may be null.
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
      // The style matters only for date-time values. They are formatted first, so the length
      // applies to the formatted text.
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
      // A bare literal is converted now, so a bad date fails during translation. Other values are
      // converted by SQLite when the statement runs.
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
