/*
 * Finds structure in a flat token list for the translators, handing back indices into the batch
 * instead of copied tokens. The scans follow parenthesis depth through symbol tokens, so a
 * parenthesis inside a string literal does not count. Table names take two steps: readDottedName
 * collects the parts, then resolveTableName decides from their number which one is the database
 * and which the table.
 */
#include "TokenUtil.h"

#include "SqlError.h"

namespace dbs {

const char* const TEMP_DATABASE = "tempdb";

// In "( a ( b ) c )" the first ')' takes the depth from 2 to 1 and the second from 1 to 0, which
// is the match. The depth is right only if `open` is itself a '('.
size_t matchingParen(const Tokens& t, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    if (t[i].isSymbol("(")) ++depth;
    if (t[i].isSymbol(")") && --depth == 0) return i;
  }
  throw SqlError::syntax("(");
}

std::vector<Range> splitList(const Tokens& t, size_t b, size_t e) {
  std::vector<Range> out;
  int depth = 0;
  size_t start = b;
  for (size_t i = b; i < e; ++i) {
    if (t[i].isSymbol("(")) ++depth;
    if (t[i].isSymbol(")")) --depth;
    if (depth == 0 && t[i].isSymbol(",")) {
      if (i == start) throw SqlError::syntax(",");
      out.push_back({start, i});
      start = i + 1;
    }
  }
  // Catches an empty range as well as a trailing comma, where `start` has moved up to `e`.
  if (start >= e) throw SqlError::syntax(e > b ? t[e - 1].text : std::string(","));
  out.push_back({start, e});
  return out;
}

// `w` must be lower case, as it is compared with the token's lower-case text. A quoted name does
// not match, even when it spells the same word.
size_t findWord(const Tokens& t, size_t b, size_t e, const char* w) {
  int depth = 0;
  for (size_t i = b; i < e; ++i) {
    if (t[i].isSymbol("(")) ++depth;
    if (t[i].isSymbol(")")) --depth;
    if (depth == 0 && t[i].isWord(w)) return i;
  }
  return e;
}

std::string rangeText(const Tokens& t, size_t b, size_t e) {
  std::string s;
  for (size_t i = b; i < e; ++i) {
    // Tokens are joined by one blank except around dots, giving "a.b = 1". Once `s` has text, i is
    // past b, so t[i - 1] stays in the range.
    if (!s.empty() && !t[i].isSymbol(".") && !t[i - 1].isSymbol(".")) s += ' ';
    s += t[i].text;
  }
  return s;
}

DottedName readDottedName(const Tokens& t, size_t i, size_t e) {
  DottedName n;
  if (i >= e || !t[i].isName()) throw SqlError::syntax(i < e ? t[i].text : std::string());
  n.parts.push_back(t[i].name());
  n.text = t[i].text;
  ++i;
  while (i < e && t[i].isSymbol(".")) {
    n.text += ".";
    ++i;
    // The second dot is not consumed here: for db..t the loop meets it again and reads t, giving
    // the parts "db", "" and "t".
    if (i < e && t[i].isSymbol(".")) {
      n.parts.push_back(std::string());
      continue;
    }
    if (i < e && t[i].isName()) {
      n.parts.push_back(t[i].name());
      n.text += t[i].text;
      ++i;
      continue;
    }
    if (i < e && t[i].isSymbol("*")) {
      // table.* : left for the caller
      --i;
      // For t.* the text is "t" and `end` is the index of the dot.
      n.text.pop_back();
      break;
    }
    throw SqlError::syntax(n.text);
  }
  n.end = i;
  return n;
}

TableRef resolveTableName(const TranslationContext& ctx, const DottedName& n) {
  TableRef r;
  r.written = n.text;
  const auto& p = n.parts;
  if (p.size() == 1) {
    r.database = ctx.state.database;
    r.name = p[0];
  } else if (p.size() == 2) {
    if (p[1].empty()) throw SqlError::syntax(n.text);
    r.database = (!p[0].empty() && ctx.hasDatabase(p[0])) ? p[0] : ctx.state.database;
    r.name = p[1];
  } else if (p.size() == 3) {
    if (p[2].empty() || p[0].empty()) throw SqlError::syntax(n.text);
    r.database = p[0];
    // The owner in the middle is dropped, so db.dbo.t and db..t name the same table.
    r.name = p[2];
  } else {
    throw SqlError::syntax(n.text);
  }
  if (!r.name.empty() && r.name[0] == '#') {
    // An owner prefix is refused too: dbo.#t has a first part other than tempdb.
    if (p.size() > 1 && lowerCase(p[0]) != TEMP_DATABASE)
      throw SqlError::unsupported("a temporary table outside tempdb (" + n.text + ")");
    r.database = TEMP_DATABASE;
    r.temporary = true;
  }
  r.sqliteName = r.database + "." + r.name;
  return r;
}

}  // namespace dbs
