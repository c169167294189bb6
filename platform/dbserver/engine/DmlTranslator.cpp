/*
 * Turns T-SQL insert, update, delete and truncate into one SQLite statement each, returned in a
 * Translation. The table to change is looked up in the catalogue first; values to be stored then
 * go through StoreConversion for the column's declared type and, where they are a single literal,
 * through bindLiteral. With a FROM list, update and remove share targetFrom, which finds the
 * changed table among the joined ones. For both, a session rowcount above 0 becomes a LIMIT in a
 * subquery of rowids, so the tables they change must have a rowid.
 */
#include "DmlTranslator.h"

#include "SqlError.h"
#include "SqliteHandles.h"
#include "StoreConversion.h"
#include "TokenUtil.h"

namespace dbs {
namespace {

SqlError countMismatch() {
  return SqlError(
      213, 16,
      "Insert error: column name or number of supplied values does not match table definition.");
}

}  // namespace

// Has to run after StoreConversion::apply, because it passes on the converted text in v.sql and
// replaces it with what the parameter list gives back. In "values (5, 1 + 2)" the 5 is a single
// token and may be bound, while 1 + 2 stays in the SQL. Without a parameter list, or when add
// returns nothing, v is left as it was.
void DmlTranslator::bindLiteral(size_t b, size_t e, const Tokens& t, const DeclaredType& target,
                                Expr& v) {
  // A value that is one literal is stored by the same conversion whatever its value.
  if (!ctx_.params || e != b + 1 || !LiteralParameters::isBindable(t[b])) return;
  if (auto p = ctx_.params->add(&t[b], LiteralParameters::Use::Stored, target, v.sql)) v.sql = *p;
}

// Moves i past the table name only on success and fills ref for the caller. update and remove pass
// a copy of their position, as they go on from n.end themselves.
const TableInfo& DmlTranslator::target(const Tokens& t, size_t& i, size_t e, TableRef& ref) {
  DottedName n = readDottedName(t, i, e);
  ref = resolveTableName(ctx_, n);
  const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
  if (!info) throw SqlError::unknownTable(ref.written);
  if (info->sqliteName == Catalogue::SYSPROCESSES)
    throw SqlError::unsupported("changing sysprocesses");
  if (info->isView) throw SqlError::unsupported("changing rows through a view");
  i = n.end;
  return *info;
}

Translation DmlTranslator::insert(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (i < e && t[i].isWord("into")) ++i;
  TableRef ref;
  const TableInfo& info = target(t, i, e, ref);
  std::vector<const CatalogueColumn*> cols;
  // A parenthesis after the table name opens a column list unless "select" follows it, as in
  // "insert T (select ...)". Without a list, the values are matched to all columns in catalogue
  // order.
  if (i < e && t[i].isSymbol("(") && !(i + 1 < e && t[i + 1].isWord("select"))) {
    size_t close = matchingParen(t, i, e);
    for (const auto& c : splitList(t, i + 1, close)) {
      if (c.second != c.first + 1 || !t[c.first].isName()) throw SqlError::syntax(t[c.first].text);
      int idx = info.find(t[c.first].name());
      if (idx < 0) throw SqlError::unknownColumn(t[c.first].name());
      cols.push_back(&info.columns[static_cast<size_t>(idx)]);
    }
    i = close + 1;
  } else {
    for (const auto& c : info.columns) cols.push_back(&c);
  }
  std::string head = "INSERT INTO " + quoteName(info.sqliteName) + " (";
  for (size_t k = 0; k < cols.size(); ++k) head += (k ? ", " : "") + quoteName(cols[k]->name);
  head += ") ";
  Translation tr;
  tr.counts = true;
  tr.table = info.name;
  ExpressionTranslator ex(ctx_, nullptr);
  if (i < e && t[i].isWord("values")) {
    ++i;
    std::string rows;
    while (i < e) {
      if (!t[i].isSymbol("(")) throw SqlError::syntax(t[i].text);
      size_t close = matchingParen(t, i, e);
      std::vector<Range> vals = splitList(t, i + 1, close);
      // Checked before the loop below, which uses k to index both vals and cols. Each row is
      // checked on its own, so "values (1, 2), (3)" for two columns fails at the second row.
      if (vals.size() != cols.size()) throw countMismatch();
      std::string row;
      for (size_t k = 0; k < vals.size(); ++k) {
        if (vals[k].second == vals[k].first + 1 && t[vals[k].first].isWord("default"))
          throw SqlError::unsupported("default in a values list");
        Expr v = StoreConversion::apply(ex.translate({t, vals[k].first, vals[k].second}),
                                        cols[k]->decl, ex);
        bindLiteral(vals[k].first, vals[k].second, t, cols[k]->decl, v);
        row += (k ? ", " : "") + v.sql;
      }
      rows += (rows.empty() ? "(" : ", (") + row + ")";
      i = close + 1;
      if (i < e && t[i].isSymbol(",")) ++i;
    }
    if (rows.empty()) throw SqlError::syntax("values");
    tr.sql.push_back(head + "VALUES " + rows);
    return tr;
  }
  if (i < e && t[i].isSymbol("(")) {
    // insert T (select ...)
    size_t close = matchingParen(t, i, e);
    // The closing parenthesis must be the last token. The range is then narrowed to the inside, so
    // the select branch below serves both forms.
    if (close + 1 != e) throw SqlError::syntax(t[close].text);
    ++i;
    e = close;
  }
  if (i < e && t[i].isWord("select")) {
    // Called for the select's items, so that each is converted to the type of the column it lands
    // in. The index test stops a select with too many items before cols is read past its end; too
    // few are caught by the size comparison after the translation.
    ItemConversion conv = [&](const Expr& item, size_t idx) {
      if (idx >= cols.size()) throw countMismatch();
      return StoreConversion::apply(item, cols[idx]->decl, ex);
    };
    SelectOutput sel =
        SelectTranslator(ctx_, nullptr).translate(t, i, e, ctx_.state.rowcount, &conv);
    if (sel.columns.size() != cols.size()) throw countMismatch();
    tr.sql.push_back(head + sel.sql);
    return tr;
  }
  if (i < e && (t[i].isWord("exec") || t[i].isWord("execute")))
    throw SqlError::unsupported("insert ... exec");
  if (i + 1 < e && t[i].isWord("default") && t[i + 1].isWord("values")) {
    // SQLite's DEFAULT VALUES form takes no column list, so head is not used here.
    tr.sql.push_back("INSERT INTO " + quoteName(info.sqliteName) + " DEFAULT VALUES");
    return tr;
  }
  throw SqlError::syntax(i < e ? t[i].text : info.name);
}

// Translates the FROM list and looks in it for the table to change, by alias or by table name,
// ignoring case. Returns the whole list, while others gets the elements without the target. For
// "update a set x = 1 from Orders a, Lines b" the alias a matches, others holds only Lines b, and
// the result holds both. targetAlias stays empty when nothing matches, and the callers then add
// the target themselves.
std::string DmlTranslator::targetFrom(const Tokens& t, size_t b, size_t e, const TableRef& ref,
                                      const std::string& written, Scope& scope,
                                      std::string& targetAlias, std::vector<std::string>& others) {
  SelectTranslator st(ctx_, nullptr);
  std::string all;
  for (const auto& el : splitList(t, b, e)) {
    size_t before = scope.tables().size();
    std::string sql = st.fromElement(t, el.first, el.second, scope);
    all += (all.empty() ? "" : ", ") + sql;
    bool isTarget = false;
    // Only an element that adds exactly one table can be the target, and the first match wins.
    // Joins, and elements after the match, are searched only to refuse another use of the target
    // table.
    if (scope.tables().size() == before + 1 && targetAlias.empty()) {
      const ScopeTable& added = scope.tables().back();
      isTarget = lowerCase(added.alias) == lowerCase(written) ||
                 (added.info && lowerCase(added.sqliteName) == lowerCase(ref.sqliteName));
      if (isTarget) targetAlias = added.alias;
    } else {
      for (size_t k = before; k < scope.tables().size(); ++k)
        if (scope.tables()[k].info &&
            lowerCase(scope.tables()[k].sqliteName) == lowerCase(ref.sqliteName))
          throw SqlError::unsupported("an update/delete target inside a join");
    }
    if (!isTarget) others.push_back(sql);
  }
  return all;
}

Translation DmlTranslator::update(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  DottedName n = readDottedName(t, i, e);
  const size_t setPos = n.end;
  if (!(setPos < e && t[setPos].isWord("set")))
    throw SqlError::syntax(setPos < e ? t[setPos].text : n.text);
  const size_t fromPos = findWord(t, setPos, e, "from");
  // The search starts at FROM when there is one. The SET list ends at whichever of the two words
  // comes first, or at e when both are absent.
  const size_t wherePos = findWord(t, fromPos < e ? fromPos : setPos, e, "where");
  const size_t setEnd = fromPos < wherePos ? fromPos : wherePos;

  Scope scope;
  std::string targetAlias, allFrom;
  std::vector<std::string> others;
  TableRef ref;
  const TableInfo* info = nullptr;
  if (fromPos < e) {
    // The target may be an alias of the FROM list.
    TableRef guess = resolveTableName(ctx_, n);
    allFrom = targetFrom(t, fromPos + 1, wherePos, guess, n.text, scope, targetAlias, others);
    if (!targetAlias.empty()) {
      for (const auto& st : scope.tables())
        if (st.alias == targetAlias) info = st.info;
      ref = guess;
    }
  }
  // Reached without a FROM list, or when the list does not hold the target, which then joins as
  // its first table. If an item there already uses the table's name as its alias, the SQLite name
  // serves as alias to keep the two apart.
  if (!info) {
    size_t k = i;
    info = &target(t, k, e, ref);
    targetAlias = scope.hasAlias(info->name) ? info->sqliteName : info->name;
    Scope withTarget;
    withTarget.add(ScopeTable{targetAlias, info->name, info->sqliteName, info, {}});
    for (const auto& st : scope.tables()) withTarget.add(st);
    scope = withTarget;
    if (fromPos < e)
      allFrom = quoteName(info->sqliteName) + " AS " + quoteName(targetAlias) + ", " + allFrom;
  }
  if (info->isView) throw SqlError::unsupported("changing rows through a view");

  ExpressionTranslator ex(ctx_, &scope);
  std::string sets;
  for (const auto& a : splitList(t, setPos + 1, setEnd)) {
    DottedName col = readDottedName(t, a.first, a.second);
    if (!(col.end < a.second && t[col.end].isSymbol("="))) throw SqlError::syntax(col.text);
    // Only the last part counts, so "a.qty = 1" and "qty = 1" set the same column; SQLite takes a
    // bare column name on the left of SET. The right side may refer to any table in the scope.
    int idx = info->find(col.parts.back());
    if (idx < 0) throw SqlError::unknownColumn(col.parts.back());
    const CatalogueColumn& c = info->columns[static_cast<size_t>(idx)];
    Expr v = StoreConversion::apply(ex.translate({t, col.end + 1, a.second}), c.decl, ex);
    bindLiteral(col.end + 1, a.second, t, c.decl, v);
    sets += (sets.empty() ? "" : ", ") + quoteName(c.name) + " = " + v.sql;
  }
  std::string where;
  if (wherePos < e) where = ExpressionTranslator(ctx_, &scope).translate({t, wherePos + 1, e}).sql;

  std::string sql =
      "UPDATE " + quoteName(info->sqliteName) + " AS " + quoteName(targetAlias) + " SET " + sets;
  // SQLite's UPDATE ... FROM already includes the updated table, so only the others are listed;
  // naming the target again would join it to itself.
  if (!others.empty()) {
    sql += " FROM ";
    for (size_t k = 0; k < others.size(); ++k) sql += (k ? ", " : "") + others[k];
  }
  std::string cond = where;
  if (ctx_.state.rowcount > 0) {
    // With a rowcount of 10 the inner select picks at most 10 rowids. DISTINCT makes a row that
    // matches several joined rows count once. The outer statement keeps the where clause too,
    // since its own FROM tables must still be joined by it, and the parentheses hold an "or"
    // together before the AND.
    std::string inner =
        "SELECT DISTINCT " + quoteName(targetAlias) + ".rowid FROM " +
        (fromPos < e ? allFrom : quoteName(info->sqliteName) + " AS " + quoteName(targetAlias)) +
        (where.empty() ? "" : " WHERE " + where) + " LIMIT " + std::to_string(ctx_.state.rowcount);
    cond = (where.empty() ? "" : "(" + where + ") AND ") + quoteName(targetAlias) + ".rowid IN (" +
           inner + ")";
  }
  if (!cond.empty()) sql += " WHERE " + cond;
  Translation tr;
  tr.counts = true;
  tr.table = info->name;
  tr.sql.push_back(sql);
  return tr;
}

Translation DmlTranslator::remove(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (i < e && t[i].isWord("from")) ++i;
  DottedName n = readDottedName(t, i, e);
  TableRef ref;
  size_t k = i;
  const TableInfo& info = target(t, k, e, ref);
  i = n.end;
  // A FROM counts only directly after the table name. Without one, the next token must be "where"
  // or the end of the statement, or the syntax error below is thrown.
  const size_t fromPos = (i < e && t[i].isWord("from")) ? i : e;
  const size_t wherePos = findWord(t, i, e, "where");
  if (fromPos == e && wherePos != i && i < e) throw SqlError::syntax(t[i].text);

  Translation tr;
  tr.counts = true;
  tr.table = info.name;
  const std::string table = quoteName(info.sqliteName);
  const long limit = ctx_.state.rowcount;
  if (fromPos == e) {
    Scope scope;
    scope.add(ScopeTable{info.name, info.name, info.sqliteName, &info, {}});
    std::string where;
    if (wherePos < e)
      where = ExpressionTranslator(ctx_, &scope).translate({t, wherePos + 1, e}).sql;
    std::string self = table + " AS " + quoteName(info.name);
    // Limits through a rowid subquery, because DELETE ... LIMIT works only in SQLite builds with
    // that option turned on.
    if (limit > 0) {
      tr.sql.push_back("DELETE FROM " + table + " WHERE rowid IN (SELECT rowid FROM " + self +
                       (where.empty() ? "" : " WHERE " + where) + " LIMIT " +
                       std::to_string(limit) + ")");
    } else {
      tr.sql.push_back("DELETE FROM " + self + (where.empty() ? "" : " WHERE " + where));
    }
    return tr;
  }
  // delete T from A a, T b where ...: T is the FROM item that names it.
  Scope scope;
  std::string targetAlias;
  std::vector<std::string> others;
  std::string all = targetFrom(t, fromPos + 1, wherePos, ref, n.text, scope, targetAlias, others);
  if (targetAlias.empty()) {
    targetAlias = scope.hasAlias(info.name) ? info.sqliteName : info.name;
    Scope withTarget;
    withTarget.add(ScopeTable{targetAlias, info.name, info.sqliteName, &info, {}});
    for (const auto& st : scope.tables()) withTarget.add(st);
    scope = withTarget;
    all = table + " AS " + quoteName(targetAlias) + ", " + all;
  }
  std::string where;
  if (wherePos < e) where = ExpressionTranslator(ctx_, &scope).translate({t, wherePos + 1, e}).sql;
  // SQLite's DELETE cannot join, so the join runs in a subquery over the full list in all, and
  // others is not needed. DISTINCT comes before LIMIT, so the limit counts rows of the target and
  // not joined pairs.
  tr.sql.push_back("DELETE FROM " + table + " WHERE rowid IN (SELECT DISTINCT " +
                   quoteName(targetAlias) + ".rowid FROM " + all +
                   (where.empty() ? "" : " WHERE " + where) +
                   (limit > 0 ? " LIMIT " + std::to_string(limit) : std::string()) + ")");
  return tr;
}

// Written as a DELETE without a condition, since SQLite has no TRUNCATE. The session's rowcount is
// not applied and counts is not set, unlike in remove.
Translation DmlTranslator::truncate(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (!(i < e && t[i].isWord("table"))) throw SqlError::syntax("truncate");
  ++i;
  TableRef ref;
  const TableInfo& info = target(t, i, e, ref);
  if (i != e) throw SqlError::syntax(t[i].text);
  Translation tr;
  tr.table = info.name;
  tr.sql.push_back("DELETE FROM " + quoteName(info.sqliteName));
  return tr;
}

}  // namespace dbs
