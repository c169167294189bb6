/*
 * Turns tokenised T-SQL create, drop, alter and select into statements into SQLite text, which is
 * returned in a Translation and not run here. The methods work on a half-open token range, look
 * names up in the catalogue held by ctx_, and throw SqlError before any statement is handed back.
 * createTable, alter and selectInto all end in columnSql, so a column gets the same collations and
 * range checks whichever statement made it. The order of the statements in tr.sql matters: a table
 * comes before its indexes and before the insert that fills it.
 */
#include "DdlTranslator.h"

#include <cstdlib>

#include "NumericText.h"
#include "SqlError.h"
#include "SqliteHandles.h"
#include "StoreConversion.h"
#include "TokenUtil.h"

namespace dbs {
namespace {

// Marks where a type name or a default expression ends, since neither has a closing token of its
// own. An attribute added to column() must be added here too: in "qty int null" the word "null"
// would otherwise be read as part of the type name.
bool isAttributeStart(const Token& t) {
  return t.isWord("null") || t.isWord("not") || t.isWord("default") || t.isWord("constraint") ||
         t.isWord("primary") || t.isWord("unique") || t.isWord("check") || t.isWord("references") ||
         t.isWord("identity");
}

// Steps over the word without recording it, as SQLite indexes have no such choice. Leaves i alone
// when neither word is there, so callers need not test first.
void skipClustering(const Tokens& t, size_t& i, size_t e) {
  if (i < e && (t[i].isWord("clustered") || t[i].isWord("nonclustered"))) ++i;
}

// SQLite wants index names to be unique within a whole schema, so the table prefix lets two tables
// each have an index of the same name. Creating and dropping must both build the name here, or a
// drop would miss its index.
std::string indexName(const std::string& sqliteTable, const std::string& index) {
  return sqliteTable + "." + index;
}

}  // namespace

// Resolving a name does not require the table to exist, so the checks come after it. A missing
// database is reported (911) before a taken name (2714); temporary tables skip the database check.
TableRef DdlTranslator::newTable(const DottedName& n) {
  TableRef ref = resolveTableName(ctx_, n);
  if (!ref.temporary && !ctx_.hasDatabase(ref.database))
    throw SqlError(911, 11,
                   "Attempt to locate entry in sysdatabases for database '" + ref.database +
                       "' by name failed - no entry found under that name. Make sure that name is "
                       "entered properly.");
  if (ctx_.catalogue.find(ref.sqliteName))
    throw SqlError(2714, 16,
                   "There is already an object named '" + ref.name + "' in the database.");
  return ref;
}

// On entry i must be at the opening parenthesis; on return it is just past the closing one.
std::vector<std::string> DdlTranslator::keyColumns(const Tokens& t, size_t& i, size_t e) {
  if (!(i < e && t[i].isSymbol("(")))
    throw SqlError::syntax(i < e ? t[i].text : std::string("key"));
  size_t close = matchingParen(t, i, e);
  std::vector<std::string> cols;
  for (const auto& c : splitList(t, i + 1, close)) {
    if (!t[c.first].isName()) throw SqlError::syntax(t[c.first].text);
    cols.push_back(t[c.first].name());
  }
  i = close + 1;
  return cols;
}

Translation DdlTranslator::create(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (i < e && t[i].isWord("table")) return createTable(t, i + 1, e);
  if (i < e && t[i].isWord("view")) return createView(t, i + 1, e);
  // The optional words are taken in a fixed order, unique and then the clustering word, so "create
  // unique clustered index" reaches createIndex with unique set. Having seen unique also rules out
  // the database branch below, so "create unique database" ends in the unsupported error.
  bool unique = false;
  if (i < e && t[i].isWord("unique")) {
    unique = true;
    ++i;
  }
  skipClustering(t, i, e);
  if (i < e && t[i].isWord("index")) return createIndex(t, i + 1, e, unique);
  if (!unique && i < e && t[i].isWord("database")) {
    if (i + 1 >= e || !t[i + 1].isName()) throw SqlError::syntax("database");
    // No SQL goes into this result: SQLite has no CREATE DATABASE statement, so only the name is
    // passed on to the caller.
    Translation tr;
    tr.createDatabase = t[i + 1].name();
    return tr;
  }
  throw SqlError::unsupported("create " + (i < e ? t[i].text : std::string()));
}

// Sorts the list elements into definitions that stand inside CREATE TABLE and keys that become
// statements of their own after it. An element that starts with none of the constraint words is
// taken as a column.
Translation DdlTranslator::createTable(const Tokens& t, size_t i, size_t e) {
  DottedName n = readDottedName(t, i, e);
  TableRef ref = newTable(n);
  i = n.end;
  if (!(i < e && t[i].isSymbol("("))) throw SqlError::syntax(i < e ? t[i].text : ref.name);
  size_t close = matchingParen(t, i, e);
  // Table options after the column list (lock scheme, storage, segment) change no result.
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;  // name, columns
  std::vector<std::string> defs;
  int unnamed = 0;
  for (const auto& el : splitList(t, i + 1, close)) {
    size_t k = el.first;
    std::string constraintName;
    if (t[k].isWord("constraint")) {
      if (k + 1 >= el.second || !t[k + 1].isName()) throw SqlError::syntax("constraint");
      constraintName = t[k + 1].name();
      k += 2;
    }
    if (t[k].isWord("primary") || t[k].isWord("unique")) {
      const bool primary = t[k].isWord("primary");
      // Moves past "primary key" or "unique" first and then looks back one token, so that
      // "primary" without "key" is refused.
      k += primary ? 2 : 1;
      if (primary && !t[k - 1].isWord("key")) throw SqlError::syntax("primary");
      skipClustering(t, k, el.second);
      std::vector<std::string> cols = keyColumns(t, k, el.second);
      // Only unnamed unique keys advance the counter: two of them in table T become T_uq1 and
      // T_uq2, while an unnamed primary key is T_pk. The number keeps the index names distinct.
      if (constraintName.empty())
        constraintName = ref.name + (primary ? "_pk" : "_uq" + std::to_string(++unnamed));
      keys.push_back({constraintName, cols});
      continue;
    }
    if (t[k].isWord("check")) {
      if (!(k + 1 < el.second && t[k + 1].isSymbol("("))) throw SqlError::syntax("check");
      size_t c = matchingParen(t, k + 1, el.second);
      Scope scope;
      defs.push_back("CHECK (" + ExpressionTranslator(ctx_, &scope).translate({t, k + 2, c}).sql +
                     ")");
      continue;
    }
    if (t[k].isWord("foreign")) throw SqlError::unsupported("foreign keys");
    // A name given with "constraint" must have been used by a key or a check above; a column
    // definition cannot follow it.
    if (!constraintName.empty()) throw SqlError::syntax(constraintName);
    defs.push_back(column(t, k, el.second, ref.name, keys));
  }
  Translation tr;
  tr.changesSchema = true;
  tr.table = ref.name;
  std::string sql = createHead(ref) + " (";
  for (size_t k = 0; k < defs.size(); ++k) sql += (k ? ", " : "") + defs[k];
  tr.sql.push_back(sql + ")");
  // Done after the loop because an index can only be made once its table exists. Keys from
  // column() and from table constraints share this list and keep their written order.
  for (const auto& key : keys) {
    std::string cols;
    for (const auto& c : key.second) cols += (cols.empty() ? "" : ", ") + quoteName(c);
    tr.sql.push_back("CREATE UNIQUE INDEX " + quoteName(indexName(ref.sqliteName, key.first)) +
                     " ON " + quoteName(ref.sqliteName) + " (" + cols + ")");
  }
  return tr;
}

// Reads the name, the type words, an optional length and then the attributes in any order up to e.
// The default and the checks are gathered apart, so the default comes out first however they were
// written, and the last null or not null wins. The table name serves only to name keys.
std::string DdlTranslator::column(
    const Tokens& t, size_t b, size_t e, const std::string& table,
    std::vector<std::pair<std::string, std::vector<std::string>>>& keys) {
  size_t i = b;
  if (!t[i].isName()) throw SqlError::syntax(t[i].text);
  const std::string name = t[i++].name();
  std::string typeName;
  // A type name may have several words: "double precision default 0" gives "double precision" and
  // stops at "default".
  while (i < e && t[i].isWord() && !isAttributeStart(t[i]))
    typeName += (typeName.empty() ? "" : " ") + t[i++].lower;
  long a1 = 0, a2 = 0;
  if (i < e && t[i].isSymbol("(")) {
    size_t close = matchingParen(t, i, e);
    // varchar(max) and varchar(0) do not exist in the dialect: refused, never cut short.
    if (!(i + 1 < close && t[i + 1].kind == TokenKind::Number && !t[i + 1].isFloat &&
          std::atol(t[i + 1].text.c_str()) > 0))
      throw SqlError::unsupported("the column type '" + typeName + rangeText(t, i, close + 1) +
                                  "'");
    // With i at "(", the first number is at i + 1 and the second, after a comma, at i + 3:
    // decimal(10,2) gives a1 = 10 and a2 = 2, while varchar(30) leaves a2 at 0.
    if (i + 1 < close) a1 = std::atol(t[i + 1].text.c_str());
    if (i + 3 < close) a2 = std::atol(t[i + 3].text.c_str());
    i = close + 1;
  }
  auto decl = TypeNames::declare(typeName, a1, a2);
  if (!decl) throw SqlError::unsupported("the column type '" + typeName + "'");
  // Columns are NOT NULL unless declared NULL, as on the server.
  bool nullable = false;
  std::string def, checks;
  while (i < e) {
    if (t[i].isWord("null")) {
      nullable = true;
      ++i;
    } else if (t[i].isWord("not") && i + 1 < e && t[i + 1].isWord("null")) {
      nullable = false;
      i += 2;
    } else if (t[i].isWord("default")) {
      size_t j = i + 1;
      int depth = 0;
      // The expression runs to the next attribute word outside parentheses. The test j > i + 1
      // keeps the first token in the expression even when it is such a word: "default null not
      // null" yields "null" and stops at "not".
      for (; j < e; ++j) {
        if (t[j].isSymbol("(")) ++depth;
        if (t[j].isSymbol(")")) --depth;
        if (depth == 0 && j > i + 1 && isAttributeStart(t[j])) break;
      }
      ExpressionTranslator ex(ctx_, nullptr);
      // Uses the conversion that insert applies to its values, so a defaulted row holds the same
      // stored form as one given the value. SQLite takes a default that is not a plain literal
      // only in parentheses.
      Expr v = StoreConversion::apply(ex.translate({t, i + 1, j}), *decl, ex);
      def = " DEFAULT (" + v.sql + ")";
      i = j;
    } else if (t[i].isWord("constraint")) {
      i += 2;  // the name of a column constraint is not kept
    } else if (t[i].isWord("primary") || t[i].isWord("unique")) {
      const bool primary = t[i].isWord("primary");
      i += primary ? 2 : 1;
      skipClustering(t, i, e);
      // The column is part of the name, so unique on code and on email in table T gives T_code_uq
      // and T_email_uq. A primary key gets T_pk, as an unnamed table-level one does.
      keys.push_back({table + (primary ? "_pk" : "_" + name + "_uq"), {name}});
    } else if (t[i].isWord("check")) {
      if (!(i + 1 < e && t[i + 1].isSymbol("("))) throw SqlError::syntax("check");
      size_t c = matchingParen(t, i + 1, e);
      checks += " CHECK (" + ExpressionTranslator(ctx_, nullptr).translate({t, i + 2, c}).sql + ")";
      i = c + 1;
    } else if (t[i].isWord("identity")) {
      throw SqlError::unsupported("identity columns");
    } else if (t[i].isWord("references")) {
      throw SqlError::unsupported("foreign keys");
    } else {
      throw SqlError::syntax(t[i].text);
    }
  }
  return columnSql(name, *decl, nullable, def + checks);
}

std::string DdlTranslator::createHead(const TableRef& ref) {
  return std::string(ref.temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ") +
         quoteName(ref.sqliteName);
}

std::string DdlTranslator::columnSql(const std::string& name, const DeclaredType& decl,
                                     bool nullable, const std::string& attributes) {
  // A bit column is NOT NULL even when it was declared NULL or comes from a nullable select
  // column.
  if (decl.type.wire == WireType::Bit) nullable = false;
  std::string sql = quoteName(name) + " " + decl.sql + (nullable ? "" : " NOT NULL");
  // RTRIM makes SQLite ignore trailing blanks in comparisons, so 'ab' and 'ab  ' are equal in a
  // where clause and collide in a unique index.
  if (decl.type.wire == WireType::VarChar || decl.type.wire == WireType::LongChar ||
      decl.type.wire == WireType::Char)
    sql += " COLLATE RTRIM";
  // SQLite can compare such a column only on a connection where this collation has been
  // registered.
  if (decl.type.isExact()) sql += std::string(" COLLATE ") + NumericText::COLLATION;
  sql += attributes;
  const std::string c = quoteName(name);
  // Out-of-range integers would be cut short on the wire: refuse them on the way in.
  // The constraint name carries the type and column for the overflow message.
  auto range = [&](const char* type, const std::string& test) {
    // For a TINYINT column qty the name is dbs_range:TINYINT:qty. A null in a nullable column
    // still passes: null BETWEEN 0 AND 255 is null, and a CHECK rejects a row only when it is
    // false.
    sql += " CONSTRAINT " + quoteName(std::string("dbs_range:") + type + ":" + name) + " CHECK (" +
           c + test + ")";
  };
  switch (decl.type.wire) {
    case WireType::Int1:
      range("TINYINT", " BETWEEN 0 AND 255");
      break;
    case WireType::Int2:
      range("SMALLINT", " BETWEEN -32768 AND 32767");
      break;
    case WireType::Int4:
      range("INT", " BETWEEN -2147483648 AND 2147483647");
      break;
    case WireType::Bit:
      range("BIT", " IN (0, 1)");
      break;
    default:
      break;
  }
  return sql;
}

// Works from the catalogue entry, so the table and column names go out in the catalogue's spelling
// and an unknown column is refused here.
Translation DdlTranslator::createIndex(const Tokens& t, size_t i, size_t e, bool unique) {
  if (!(i < e && t[i].isName())) throw SqlError::syntax("index");
  const std::string index = t[i++].name();
  if (!(i < e && t[i].isWord("on"))) throw SqlError::syntax(index);
  DottedName n = readDottedName(t, i + 1, e);
  TableRef ref = resolveTableName(ctx_, n);
  const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
  if (!info || info->isView) throw SqlError::unknownTable(ref.written);
  i = n.end;
  if (!(i < e && t[i].isSymbol("("))) throw SqlError::syntax(i < e ? t[i].text : index);
  size_t close = matchingParen(t, i, e);
  std::string cols;
  for (const auto& c : splitList(t, i + 1, close)) {
    if (!t[c.first].isName()) throw SqlError::syntax(t[c.first].text);
    int idx = info->find(t[c.first].name());
    if (idx < 0) throw SqlError::unknownColumn(t[c.first].name());
    cols += (cols.empty() ? "" : ", ") + quoteName(info->columns[static_cast<size_t>(idx)].name);
    // Looks for desc only when something follows the column name, so a lone token is always the
    // column itself. An "asc" needs no output, being SQLite's default.
    if (c.second > c.first + 1 && t[c.second - 1].isWord("desc")) cols += " DESC";
  }
  // "with ..." options and "on segment" after the column list change no result,
  // except those that make duplicates pass silently.
  for (size_t k = close + 1; k < e; ++k)
    if (t[k].isWord("ignore_dup_key") || t[k].isWord("ignore_dup_row") ||
        t[k].isWord("allow_dup_row"))
      throw SqlError::unsupported("create index ... with " + t[k].text);
  Translation tr;
  tr.changesSchema = true;
  tr.table = info->name;
  tr.sql.push_back(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                   quoteName(indexName(info->sqliteName, index)) + " ON " +
                   quoteName(info->sqliteName) + " (" + cols + ")");
  return tr;
}

Translation DdlTranslator::createView(const Tokens& t, size_t i, size_t e) {
  DottedName n = readDottedName(t, i, e);
  TableRef ref = resolveTableName(ctx_, n);
  if (ctx_.catalogue.find(ref.sqliteName))
    throw SqlError(2714, 16,
                   "There is already an object named '" + ref.name + "' in the database.");
  i = n.end;
  if (!(i < e && t[i].isWord("as"))) throw SqlError::unsupported("a view with a column list");
  // Passes a row limit of 0 and not the session's rowcount, because a limit in force while the
  // view is created must not become part of its definition.
  SelectOutput sel = SelectTranslator(ctx_, nullptr).translate(t, i + 1, e, 0, nullptr);
  Translation tr;
  tr.changesSchema = true;
  tr.sql.push_back("CREATE VIEW " + quoteName(ref.sqliteName) + " AS " + sel.sql);
  return tr;
}

// The whole list is translated before anything is returned, so one bad name means that none of the
// drops is handed back.
Translation DdlTranslator::drop(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  Translation tr;
  tr.changesSchema = true;
  if (i < e && (t[i].isWord("table") || t[i].isWord("view"))) {
    const bool view = t[i].isWord("view");
    for (const auto& el : splitList(t, i + 1, e)) {
      DottedName n = readDottedName(t, el.first, el.second);
      if (n.end != el.second) throw SqlError::syntax(t[n.end].text);
      TableRef ref = resolveTableName(ctx_, n);
      const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
      // The kind must match as well: "drop table" on a view gives the same error 3701 as a missing
      // name.
      if (!info || info->isView != view || info->sqliteName == Catalogue::SYSPROCESSES)
        throw SqlError(3701, 11,
                       std::string("Cannot drop the ") + (view ? "view" : "table") + " '" +
                           ref.written + "', because it doesn't exist in the system catalogs.");
      tr.sql.push_back(std::string(view ? "DROP VIEW " : "DROP TABLE ") +
                       quoteName(info->sqliteName));
    }
    return tr;
  }
  if (i < e && t[i].isWord("index")) {
    for (const auto& el : splitList(t, i + 1, e)) {
      DottedName n = readDottedName(t, el.first, el.second);
      // The last part is the index and the parts before it name the table: "orders.ix_date" looks
      // up orders and drops the index that indexName builds from the two.
      if (n.parts.size() < 2) throw SqlError::syntax(n.text);
      DottedName tableName = n;
      tableName.parts.pop_back();
      TableRef ref = resolveTableName(ctx_, tableName);
      const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
      if (!info)
        throw SqlError(3701, 11,
                       "Cannot drop the index '" + n.text +
                           "', because it doesn't exist in the system catalogs.");
      tr.sql.push_back("DROP INDEX " + quoteName(indexName(info->sqliteName, n.parts.back())));
    }
    return tr;
  }
  throw SqlError::unsupported("drop " + (i < e ? t[i].text : std::string()));
}

Translation DdlTranslator::alter(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (!(i < e && t[i].isWord("table")))
    throw SqlError::unsupported("alter " + (i < e ? t[i].text : std::string()));
  DottedName n = readDottedName(t, i + 1, e);
  TableRef ref = resolveTableName(ctx_, n);
  const TableInfo* info = ctx_.catalogue.find(ref.sqliteName);
  if (!info || info->isView) throw SqlError::unknownTable(ref.written);
  i = n.end;
  if (!(i < e && t[i].isWord("add")))
    throw SqlError::unsupported("alter table other than add column");
  Translation tr;
  tr.changesSchema = true;
  tr.table = info->name;
  // SQLite adds one column per ALTER TABLE, so "add a int null, b int null" gives two statements.
  // Keys are collected only to be refused, as ADD COLUMN cannot make a unique or primary key
  // column.
  for (const auto& el : splitList(t, i + 1, e)) {
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;
    std::string def = column(t, el.first, el.second, info->name, keys);
    if (!keys.empty()) throw SqlError::unsupported("a key in alter table add");
    tr.sql.push_back("ALTER TABLE " + quoteName(info->sqliteName) + " ADD COLUMN " + def);
  }
  return tr;
}

}  // namespace dbs

namespace dbs {

Translation DdlTranslator::selectInto(const Tokens& t, size_t b, size_t e, size_t into) {
  DottedName n = readDottedName(t, into + 1, e);
  TableRef ref = newTable(n);
  // Cuts "into T" out so that an ordinary select remains: "select a into T from B" becomes "select
  // a from B". The second part starts at n.end, which skips a dotted table name as a whole.
  Tokens query(t.begin() + static_cast<long>(b), t.begin() + static_cast<long>(into));
  query.insert(query.end(), t.begin() + static_cast<long>(n.end), t.begin() + static_cast<long>(e));
  SelectOutput sel = SelectTranslator(ctx_, nullptr)
                         .translate(query, 0, query.size(), ctx_.state.rowcount, nullptr);
  std::string defs;
  // The CREATE TABLE is written before the select has run, so each column needs a name and a type
  // that translation alone can tell.
  for (const auto& c : sel.columns) {
    if (c.name.empty()) throw SqlError::unsupported("select into with a column that has no name");
    if (!c.type)
      throw SqlError::unsupported("select into with the column '" + c.name +
                                  "' whose type is not known");
    // Nullability is taken from the select column. The empty attribute text means that no default,
    // check or key is carried over; columnSql still adds its range checks.
    defs += (defs.empty() ? "" : ", ") +
            columnSql(c.name, TypeNames::declaredAs(*c.type), c.type->nullable, "");
  }
  Translation tr;
  tr.changesSchema = true;
  tr.counts = true;
  tr.table = ref.name;
  tr.sql.push_back(createHead(ref) + " (" + defs + ")");
  tr.sql.push_back("INSERT INTO " + quoteName(ref.sqliteName) + " " + sel.sql);
  return tr;
}

}  // namespace dbs
