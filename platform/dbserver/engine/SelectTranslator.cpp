/*
 * Turns the tokens of a select into SQLite text by recursive descent over half-open token ranges.
 * translate() cuts the range at its unions and glues together what core() returns for each part.
 * core() locates the clauses and reads FROM before the select list, because items and conditions
 * resolve their names through the Scope that fromList() and tableRef() fill. A derived table
 * starts a new translator, which brings the path back to translate(). Input that cannot be carried
 * over leaves as a SqlError, so no partial text is returned.
 */
#include "SelectTranslator.h"

#include <algorithm>

#include "Keywords.h"
#include "SqlError.h"
#include "SqliteHandles.h"
#include "StatementSplitter.h"
#include "TokenUtil.h"

namespace dbs {
namespace {

// The clauses of a select (the words of class CLAUSE), in the order of `pos` below.
const char* const CLAUSES[] = {"from", "where",   "group", "having", "order",
                               "into", "compute", "for",   "at"};

bool isJoinWord(const Token& t) {
  return t.isWord("join") || t.isWord("inner") || t.isWord("left") || t.isWord("right") ||
         t.isWord("cross") || t.isWord("full");
}

}  // namespace

SelectOutput SelectTranslator::translate(const Tokens& t, size_t b, size_t e, long limit,
                                         const ItemConversion* conv) {
  // Split at depth-0 "union [all]".
  std::vector<Range> cores;
  // glue[k - 1] stands between cores k - 1 and k, so there is one entry fewer than there are
  // cores.
  std::vector<std::string> glue;
  int depth = 0;
  size_t start = b;
  for (size_t i = b; i < e; ++i) {
    if (t[i].isSymbol("(")) ++depth;
    if (t[i].isSymbol(")")) --depth;
    // Only unions outside parentheses split here; one inside a subquery is handled when that
    // subquery is translated. For `select a union all select b` (tokens 0 to 5) the cores are [0,
    // 2) and [4, 6), with " UNION ALL " between them.
    if (depth == 0 && t[i].isWord("union")) {
      cores.push_back({start, i});
      bool all = i + 1 < e && t[i + 1].isWord("all");
      glue.push_back(all ? " UNION ALL " : " UNION ");
      start = all ? i + 2 : i + 1;
      // The loop's own increment then lands on `start`, the first token after the union.
      i = start - 1;
    }
  }
  cores.push_back({start, e});
  SelectOutput out;
  for (size_t k = 0; k < cores.size(); ++k) {
    // A union at the very end leaves an empty last core with first == e, where there is no token
    // to quote, so the message names "union" instead.
    if (cores[k].first >= cores[k].second || !t[cores[k].first].isWord("select"))
      throw SqlError::syntax(cores[k].first < e ? t[cores[k].first].text : std::string("union"));
    SelectOutput c = core(t, cores[k].first, cores[k].second, conv);
    if (k == 0) {
      out.columns = c.columns;
    } else {
      if (c.columns.size() != out.columns.size())
        throw SqlError(
            205, 16,
            "All queries in a SQL statement containing set operators must have an equal number of "
            "expressions in their target lists.");
      // Column names come from the first select. A type survives only while every select so far
      // agrees on the wire type; one unknown or different type clears it for good.
      for (size_t j = 0; j < out.columns.size(); ++j)
        if (!out.columns[j].type || !c.columns[j].type ||
            out.columns[j].type->wire != c.columns[j].type->wire)
          out.columns[j].type.reset();
      out.sql += glue[k - 1];
    }
    out.sql += c.sql;
  }
  // In SQLite a LIMIT after the last select caps the whole compound, not just its final part. A
  // limit of 0 means no cap.
  if (limit > 0) out.sql += " LIMIT " + std::to_string(limit);
  return out;
}

// Translates one select without unions. The output follows SQLite's clause order, whatever the
// order in which the parts are worked out.
SelectOutput SelectTranslator::core(const Tokens& t, size_t b, size_t e,
                                    const ItemConversion* conv) {
  size_t i = b + 1;
  std::string sql = "SELECT ";
  if (i < e && t[i].isWord("distinct")) {
    sql += "DISTINCT ";
    ++i;
  } else if (i < e && t[i].isWord("all")) {
    ++i;
  }
  // Depth-0 clause positions.
  size_t pos[sizeof CLAUSES / sizeof CLAUSES[0]];
  // A position equal to e means the clause is absent.
  std::fill(std::begin(pos), std::end(pos), e);
  {
    int depth = 0;
    for (size_t k = i; k < e; ++k) {
      if (t[k].isSymbol("(")) ++depth;
      if (t[k].isSymbol(")")) --depth;
      // Words inside parentheses belong to a subquery or function call and must not end a clause
      // of this select.
      if (depth != 0 || !t[k].isKeyword(KeywordClass::CLAUSE)) continue;
      // "at" and "for" open clauses only in "at isolation ..." and "for browse/update/read".
      const bool next = k + 1 < e;
      if (t[k].lower == "at" && !(next && t[k + 1].isWord("isolation"))) continue;
      if (t[k].lower == "for" && !(next && (t[k + 1].isWord("browse") ||
                                            t[k + 1].isWord("update") || t[k + 1].isWord("read"))))
        continue;
      // The first occurrence wins; a repeated clause word stays inside the range of the clause it
      // follows.
      for (size_t c = 0; c < sizeof CLAUSES / sizeof CLAUSES[0]; ++c)
        if (t[k].lower == CLAUSES[c] && pos[c] == e) pos[c] = k;
    }
  }
  const size_t fromPos = pos[0], wherePos = pos[1], groupPos = pos[2], havingPos = pos[3],
               orderPos = pos[4];
  if (pos[5] != e) throw SqlError::unsupported("select ... into");
  if (pos[6] != e) throw SqlError::unsupported("compute clauses");
  if (pos[7] != e)
    throw SqlError::unsupported("select ... for " + (pos[7] + 1 < e ? t[pos[7] + 1].text : ""));
  // A clause runs to the nearest clause start after it, or to e. With `where` at 4, `order` at 8
  // and e = 11, clauseEnd(4) is 8 and clauseEnd(8) is 11.
  auto clauseEnd = [&](size_t p) {
    size_t end = e;
    for (size_t q : pos)
      if (q > p && q < end) end = q;
    return end;
  };
  // Passing i - 1 lets a clause word at i itself count, so `select from t` gives itemsEnd == i and
  // is caught as an empty select list.
  const size_t itemsEnd = clauseEnd(i - 1);
  if (itemsEnd == i) throw SqlError::syntax(i < e ? t[i].text : std::string("select"));

  Scope scope(outer_);
  std::string from;
  // Built ahead of the select list although it is appended after it: `*` and column lookups need
  // the tables to be in `scope` already.
  if (fromPos != e) from = " FROM " + fromList(t, fromPos + 1, clauseEnd(fromPos), scope);
  if (pos[8] != e) {
    // "at isolation read committed": the committed state is all a reader ever sees here.
    size_t k = pos[8] + 1;
    if (!(k < e && t[k].isWord("isolation"))) throw SqlError::syntax("at");
  }

  SelectOutput out;
  std::vector<ItemUse> uses;
  items(t, i, itemsEnd, scope, conv, out, sql, uses);
  sql += from;
  if (wherePos != e)
    sql += " WHERE " +
           ExpressionTranslator(ctx_, &scope).translate({t, wherePos + 1, clauseEnd(wherePos)}).sql;
  // Grouping terms are kept in two forms: plain columns by lower-case name, and every term by its
  // SQL text so that whole expressions can be matched too.
  std::vector<std::string> grouped, groupedSql;
  if (groupPos != e) {
    size_t gb = groupPos + 1;
    if (!(gb < e && t[gb].isWord("by"))) throw SqlError::syntax("group");
    std::string list;
    for (const auto& g : splitList(t, gb + 1, clauseEnd(groupPos))) {
      Expr x = ExpressionTranslator(ctx_, &scope).translate({t, g.first, g.second});
      if (x.kind == Expr::Kind::Column) grouped.push_back(lowerCase(x.text));
      groupedSql.push_back(x.sql);
      list += (list.empty() ? "" : ", ") + x.sql;
    }
    sql += " GROUP BY " + list;
  }
  // T-SQL returns every row for select-list columns that are neither grouped nor
  // aggregated; SQLite would return one per group. Refuse rather than differ.
  bool aggregate = false;
  for (const auto& u : uses) aggregate = aggregate || u.aggregate;
  if (groupPos != e || aggregate) {
    for (const auto& u : uses) {
      // An item identical to a grouping term passes as a whole, such as `a + b` under `group by a
      // + b`. Otherwise each of its bare columns must be grouped: under `group by a`, the item `a
      // + 1` passes and a bare `b` is refused.
      if (std::find(groupedSql.begin(), groupedSql.end(), u.sql) != groupedSql.end()) continue;
      for (const auto& c : u.bareColumns)
        if (std::find(grouped.begin(), grouped.end(), c) == grouped.end())
          throw SqlError::unsupported("select-list column '" + c +
                                      "' that is neither grouped nor aggregated");
    }
  }
  if (havingPos != e)
    sql +=
        " HAVING " +
        ExpressionTranslator(ctx_, &scope).translate({t, havingPos + 1, clauseEnd(havingPos)}).sql;
  if (orderPos != e) {
    size_t ob = orderPos + 1;
    if (!(ob < e && t[ob].isWord("by"))) throw SqlError::syntax("order");
    std::string list;
    for (const auto& o : splitList(t, ob + 1, clauseEnd(orderPos))) {
      size_t oe = o.second;
      std::string dir;
      // The length test keeps an item made of a single word as the expression itself, so a
      // direction is taken off only when something remains to sort by.
      if (oe - 1 > o.first && (t[oe - 1].isWord("asc") || t[oe - 1].isWord("desc"))) {
        dir = t[oe - 1].isWord("desc") ? " DESC" : " ASC";
        --oe;
      }
      list += (list.empty() ? "" : ", ") +
              ExpressionTranslator(ctx_, &scope).translate({t, o.first, oe}).sql + dir;
    }
    sql += " ORDER BY " + list;
  }
  out.sql = sql;
  return out;
}

// Each item is tried in turn as `*`, as `table.*`, and as an expression with an optional heading.
// Columns go into `out` and SQL into `parts` in the same order, so result column n always
// describes SQL item n.
void SelectTranslator::items(const Tokens& t, size_t b, size_t e, Scope& scope,
                             const ItemConversion* conv, SelectOutput& out, std::string& sql,
                             std::vector<ItemUse>& uses) {
  std::vector<std::string> parts;
  auto add = [&](Expr x, const std::string& name) {
    // The index is the output position, with columns expanded from `*` counted, so it has to be
    // read before the column is pushed.
    if (conv) x = (*conv)(x, out.columns.size());
    out.columns.push_back({name, x.type});
    parts.push_back(x.sql + " AS " + quoteName(name));
  };
  // Stars are written out column by column, which gives each one a name, a type and its own pass
  // through `conv`.
  auto star = [&](const ScopeTable& st) {
    for (const auto& c : st.columns()) {
      Expr x;
      x.kind = Expr::Kind::Column;
      x.sql = (st.alias.empty() ? std::string() : quoteName(st.alias) + ".") + quoteName(c.name);
      x.type = c.type;
      add(x, c.name);
    }
  };
  for (const auto& item : splitList(t, b, e)) {
    size_t ib = item.first, ie = item.second;
    if (t[ib].isSymbol("*") && ie - ib > 1) throw SqlError::syntax(t[ib + 1].text);
    if (ie - ib == 1 && t[ib].isSymbol("*")) {
      if (scope.tables().empty()) throw SqlError::syntax("*");
      for (const auto& st : scope.tables()) star(st);
      continue;
    }
    // `ie - 2` is the dot before the star, and the dotted name must end exactly there. `db..t.*`
    // is looked up as "db.t" first, then as plain "t".
    if (ie - ib >= 3 && t[ie - 1].isSymbol("*") && t[ie - 2].isSymbol(".")) {
      DottedName n = readDottedName(t, ib, ie - 2);
      if (n.end != ie - 2) throw SqlError::syntax(n.text);
      std::string q = n.parts.size() == 1   ? n.parts[0]
                      : n.parts.size() == 3 ? n.parts[0] + "." + n.parts[2]
                                            : n.parts.back();
      const ScopeTable* st = scope.findTable(q);
      if (!st && n.parts.size() > 1) st = scope.findTable(n.parts.back());
      if (!st) throw SqlError::unknownTable(n.text);
      star(*st);
      continue;
    }
    std::string heading;
    bool hasHeading = false;
    // heading = expression
    if (ie - ib >= 3 && t[ib].isName() && t[ib + 1].isSymbol("=") &&
        !(t[ib].isWord() && StatementSplitter::isStartKeyword(t[ib]))) {
      heading = t[ib].name();
      hasHeading = true;
      ib += 2;
    } else if (ie - ib >= 3 && t[ib].kind == TokenKind::String && t[ib + 1].isSymbol("=")) {
      heading = t[ib].value;
      hasHeading = true;
      ib += 2;
    } else if (ie - ib >= 2) {
      // expression [as] alias
      const Token& last = t[ie - 1];
      const Token& before = t[ie - 2];
      // After `as` a string may serve as the heading. Without `as` the last token must be a name
      // and the one before it must be able to end an expression: `price total` has the alias
      // `total`, whereas in `a + b` and `t.b` the last name stays part of the expression.
      bool aliasToken = (last.isName() && !last.isKeyword(KeywordClass::NOT_ALIAS)) ||
                        last.kind == TokenKind::String;
      if (aliasToken && before.isWord("as")) {
        heading = last.kind == TokenKind::String ? last.value : last.name();
        hasHeading = true;
        ie -= 2;
      } else if (aliasToken && last.kind != TokenKind::String && !before.isSymbol(".") &&
                 (before.isName() || before.kind == TokenKind::Number ||
                  before.kind == TokenKind::String || before.isSymbol(")") ||
                  before.kind == TokenKind::Variable || before.kind == TokenKind::Hex) &&
                 !before.isKeyword(KeywordClass::NO_ALIAS_AFTER)) {
        heading = last.name();
        hasHeading = true;
        ie -= 1;
      }
    }
    ExpressionTranslator ex(ctx_, &scope);
    Expr x = ex.translate({t, ib, ie});
    // Recorded before add() lets `conv` wrap the expression, because the grouping check compares
    // this text with unconverted GROUP BY terms.
    uses.push_back({x.sql, ex.bareColumns(), ex.hasAggregate()});
    // A plain column without a heading keeps its own name; other unnamed expressions get an empty
    // one.
    if (!hasHeading && x.kind == Expr::Kind::Column) heading = x.text;
    add(x, heading);
  }
  for (size_t k = 0; k < parts.size(); ++k) sql += (k ? ", " : "") + parts[k];
}

std::string SelectTranslator::fromList(const Tokens& t, size_t b, size_t e, Scope& scope) {
  std::string sql;
  for (const auto& el : splitList(t, b, e)) {
    if (!sql.empty()) sql += ", ";
    // All elements share one scope, so aliases must be distinct across the whole FROM list and not
    // just within a join.
    sql += fromElement(t, el.first, el.second, scope);
  }
  return sql;
}

// Reads a table, then any number of joins from left to right. tableRef() advances i past each
// table with its alias and hints, so the loop resumes at the next join word or `on`.
std::string SelectTranslator::fromElement(const Tokens& t, size_t b, size_t e, Scope& scope) {
  Range el{b, e};
  size_t i = b;
  std::string sql = tableRef(t, i, el.second, scope);
  {
    while (i < el.second) {
      std::string join;
      if (t[i].isWord("join")) {
        join = " JOIN ";
        ++i;
      } else if (t[i].isWord("inner") && i + 1 < el.second && t[i + 1].isWord("join")) {
        join = " JOIN ";
        i += 2;
      } else if ((t[i].isWord("left") || t[i].isWord("right")) && i + 1 < el.second) {
        join = t[i].isWord("left") ? " LEFT JOIN " : " RIGHT JOIN ";
        ++i;
        // The `i + 1` test in the branch condition guarantees that this token exists.
        if (t[i].isWord("outer")) ++i;
        if (!(i < el.second && t[i].isWord("join"))) throw SqlError::syntax(t[i - 1].text);
        ++i;
      } else if (t[i].isWord("cross") && i + 1 < el.second && t[i + 1].isWord("join")) {
        join = " CROSS JOIN ";
        i += 2;
      } else {
        throw SqlError::syntax(t[i].text);
      }
      sql += join + tableRef(t, i, el.second, scope);
      // A cross join takes no ON condition; the other joins require one.
      if (join == " CROSS JOIN ") continue;
      if (!(i < el.second && t[i].isWord("on")))
        throw SqlError::syntax(i < el.second ? t[i].text : "join");
      size_t onEnd = i + 1;
      int depth = 0;
      // The condition ends at the next join word outside parentheses, so joins inside a subquery
      // stay with it.
      for (; onEnd < el.second; ++onEnd) {
        if (t[onEnd].isSymbol("(")) ++depth;
        if (t[onEnd].isSymbol(")")) --depth;
        if (depth == 0 && isJoinWord(t[onEnd])) break;
      }
      // The table just joined is already in `scope`, so the condition can name it as well as the
      // tables to its left.
      sql += " ON " + ExpressionTranslator(ctx_, &scope).translate({t, i + 1, onEnd}).sql;
      i = onEnd;
    }
  }
  return sql;
}

// Reads one table or derived table, moves i past it and enters it in `scope`. The alias chosen
// here is the one resolved columns are qualified with, so the text and the scope entry must agree
// on it.
std::string SelectTranslator::tableRef(const Tokens& t, size_t& i, size_t e, Scope& scope) {
  ScopeTable st;
  std::string sql;
  if (i < e && t[i].isSymbol("(")) {
    size_t close = matchingParen(t, i, e);
    if (!(i + 1 < close && t[i + 1].isWord("select"))) throw SqlError::syntax("(");
    // The subquery gets outer_ and not `scope`, so it cannot see its neighbours in this FROM list.
    // The limit is 0 because a row cap applies to the outermost result only.
    SelectOutput sub = SelectTranslator(ctx_, outer_).translate(t, i + 1, close, 0, nullptr);
    for (const auto& c : sub.columns) st.derived.push_back({c.name, c.type});
    sql = "(" + sub.sql + ")";
    i = close + 1;
  } else {
    DottedName n = readDottedName(t, i, e);
    TableRef ref = resolveTableName(ctx_, n);
    const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
    if (!info && lowerCase(ref.name) == "sysobjects" && ctx_.hasDatabase(ref.database)) {
      // The database's tables and views, read from the SQLite schema.
      const std::string prefix = ref.database + ".";
      // SQLite's substr counts from 1. For database `shop` the prefix "shop." has 5 characters, so
      // the bare name starts at 6 and the filter compares the first 5.
      const std::string start = std::to_string(prefix.size() + 1);
      sql = "(SELECT substr(name, " + start +
            ") AS \"name\", dbs_object_id(name) AS \"id\", 1 AS \"uid\", "
            "CASE type WHEN 'view' THEN 'V' ELSE 'U' END AS \"type\" FROM sqlite_schema WHERE type "
            "IN "
            "('table', 'view') AND substr(name, 1, " +
            std::to_string(prefix.size()) + ") = " + quoteString(prefix) + ")";
      st.shortName = ref.name;
      st.sqliteName = ref.sqliteName;
      // There is no catalogue entry behind this subquery, so its columns are described by hand and
      // must match the names it selects.
      st.derived = {{"name", ColumnType::chars(30, false)},
                    {"id", ColumnType::of(WireType::Int4, 4, false)},
                    {"uid", ColumnType::of(WireType::Int4, 4, false)},
                    {"type", ColumnType::chars(2, false)}};
      i = n.end;
    } else {
      if (!info) throw SqlError::unknownTable(ref.written);
      st.info = info;
      st.shortName = info->name;
      st.sqliteName = info->sqliteName;
      sql = quoteName(info->sqliteName);
      i = n.end;
    }
  }
  // [as] alias
  if (i < e && t[i].isWord("as")) {
    ++i;
    if (!(i < e && t[i].isName())) throw SqlError::syntax("as");
    st.alias = t[i++].name();
  } else if (i < e && t[i].isName() &&
             !t[i].isKeyword(KeywordClass::FROM_END | KeywordClass::STATEMENT)) {
    st.alias = t[i++].name();
  }
  // Locking and optimiser hints change no result.
  while (i < e) {
    if (t[i].isWord("holdlock") || t[i].isWord("noholdlock") || t[i].isWord("shared") ||
        t[i].isWord("readpast") || t[i].isWord("nolock")) {
      ++i;
    } else if (t[i].isSymbol("(") && i + 1 < e &&
               (t[i + 1].isWord("index") || t[i + 1].isWord("prefetch") || t[i + 1].isWord("lru") ||
                t[i + 1].isWord("mru") || t[i + 1].isWord("parallel"))) {
      i = matchingParen(t, i, e) + 1;
    } else {
      break;
    }
  }
  if (st.alias.empty()) {
    if (st.shortName.empty()) throw SqlError::syntax(")");  // derived tables need a name
    // With `from one..t, two..t` the first table is exposed as `t` and the second falls back to
    // its SQLite name, which keeps the two apart.
    st.alias = scope.hasAlias(st.shortName) ? st.sqliteName : st.shortName;
  } else if (scope.hasAlias(st.alias)) {
    throw SqlError(1013, 16,
                   "Tables '" + st.alias + "' and '" + st.alias +
                       "' have the same exposed names. Use correlation names to distinguish them.");
  }
  // AS can be dropped only for a catalogue table whose alias equals its SQLite name; a subquery
  // always needs it.
  if (st.alias != st.sqliteName || !st.info) sql += " AS " + quoteName(st.alias);
  // Entered last, so the alias checks above compare only with earlier tables and not with this
  // one.
  scope.add(std::move(st));
  return sql;
}

}  // namespace dbs
