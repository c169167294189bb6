/*
 * Answers questions about tables from SQLite's own schema and keeps the answers in a map keyed by
 * lower-case name. find() fills the map through load(), and tablesOf() goes through find(), so
 * both hand out pointers into the same cache. Those pointers last until clear() runs, directly or
 * through sync() with a new generation, so sync() belongs before a piece of work and not in the
 * middle of it. uniqueIndexName() reads the schema afresh on each call.
 */
#include "Catalogue.h"

#include <algorithm>
#include <cctype>

#include "SqliteHandles.h"

namespace dbs {

// Must stay in lower case, because load() compares it with a lower-cased name.
const char* Catalogue::SYSPROCESSES = "master.sysprocesses";

std::string lowerCase(const std::string& s) {
  std::string r = s;
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Greedy matching that remembers just the latest %. With pattern "a%c" and text "abcc", the %
// first stands for "b", the first c matches too early, and the % is then widened to "bc" so that
// the last c fits.
bool likeMatch(const std::string& p, const std::string& s) {
  size_t pi = 0, si = 0, starP = std::string::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '%') {
      starP = pi++;
      starS = si;
    } else if (starP != std::string::npos) {
      // Mismatch after a %: let it take in one more character and retry the rest of the pattern
      // from there.
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

int TableInfo::find(const std::string& column) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    // The equal-length test comes first because std::equal reads as many characters from the
    // second name as the first one has.
    if (columns[i].name.size() == column.size() &&
        std::equal(column.begin(), column.end(), columns[i].name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

void Catalogue::sync(uint64_t generation) {
  if (generation != generation_) {
    clear();
    generation_ = generation;
  }
}

const TableInfo* Catalogue::find(const std::string& sqliteName) {
  std::string key = lowerCase(sqliteName);
  auto it = tables_.find(key);
  if (it != tables_.end()) return it->second.get();
  // A miss is not cached, so a name that is unknown now is looked up again next time. The map owns
  // its entries through unique_ptr, so adding tables does not move those already handed out.
  auto info = load(sqliteName);
  if (!info) return nullptr;
  const TableInfo* p = info.get();
  tables_[key] = std::move(info);
  return p;
}

std::unique_ptr<TableInfo> Catalogue::load(const std::string& sqliteName) {
  auto info = std::make_unique<TableInfo>();
  if (lowerCase(sqliteName) == SYSPROCESSES) {
    info->sqliteName = SYSPROCESSES;
    info->database = "master";
    info->name = "sysprocesses";
    const std::pair<const char*, const char*> cols[] = {
        {"spid", "smallint"},         {"status", "char(12)"},      {"hostname", "char(30)"},
        {"program_name", "char(30)"}, {"hostprocess", "char(30)"}, {"cmd", "char(30)"},
        {"dbid", "smallint"},         {"loginame", "varchar(30)"}, {"login_time", "datetime"}};
    for (const auto& c : cols) {
      // The result is dereferenced unchecked, so a type name added to this list must be one that
      // TypeNames::declare() accepts.
      CatalogueColumn col{c.first, *TypeNames::fromSchema(c.second)};
      col.decl.type.nullable = std::string(c.first) == "loginame";
      info->columns.push_back(col);
    }
    return info;
  }
  // The session's temporary tables live in its own temp schema.
  StmtPtr q = sqlitePrepare(db_,
                            "SELECT name, type FROM sqlite_schema WHERE type IN ('table','view') "
                            "AND name = ?1 COLLATE NOCASE UNION ALL SELECT name, type FROM "
                            "sqlite_temp_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  sqlite3_bind_text(q.get(), 1, sqliteName.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(q.get()) != SQLITE_ROW) return nullptr;
  // Take the spelling from the schema, not the caller's, since the lookup ignores case.
  info->sqliteName = sqliteText(q.get(), 0);
  info->isView = sqliteText(q.get(), 1) == "view";
  // "pubs.titles" gives database "pubs" and name "titles". A name without a dot keeps an empty
  // database.
  size_t dot = info->sqliteName.find('.');
  info->database = dot == std::string::npos ? std::string() : info->sqliteName.substr(0, dot);
  info->name = dot == std::string::npos ? info->sqliteName : info->sqliteName.substr(dot + 1);
  // table_xinfo also lists generated and hidden columns, which table_info leaves out.
  StmtPtr cols = sqlitePrepare(db_, "SELECT name, type, \"notnull\" FROM pragma_table_xinfo(?1)");
  sqlite3_bind_text(cols.get(), 1, info->sqliteName.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(cols.get()) == SQLITE_ROW) {
    CatalogueColumn c;
    c.name = sqliteText(cols.get(), 0);
    auto decl = TypeNames::fromSchema(sqliteText(cols.get(), 1));
    if (decl) {
      c.decl = *decl;
    } else {
      // An empty or unknown type name does not fail the load: the column keeps that name and is
      // described as characters of length 255.
      c.decl.sql = sqliteText(cols.get(), 1);
      c.decl.type = ColumnType::chars(255);
    }
    c.decl.type.nullable = sqlite3_column_int(cols.get(), 2) == 0;
    info->columns.push_back(std::move(c));
  }
  return info;
}

std::string Catalogue::uniqueIndexName(const std::string& sqliteName,
                                       const std::vector<std::string>& columns) {
  std::vector<std::string> want;
  for (const auto& c : columns) want.push_back(lowerCase(c));
  // Both lists are sorted, so column order does not matter: an index on (b, a) answers a request
  // for (a, b). An index with an extra column does not match.
  std::sort(want.begin(), want.end());
  StmtPtr list = sqlitePrepare(db_, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\" = 1");
  sqlite3_bind_text(list.get(), 1, sqliteName.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(list.get()) == SQLITE_ROW) {
    std::string index = sqliteText(list.get(), 0);
    StmtPtr info = sqlitePrepare(db_, "SELECT name FROM pragma_index_info(?1)");
    sqlite3_bind_text(info.get(), 1, index.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> have;
    while (sqlite3_step(info.get()) == SQLITE_ROW)
      have.push_back(lowerCase(sqliteText(info.get(), 0)));
    std::sort(have.begin(), have.end());
    if (have == want) {
      // Stored as "db.table.index": the T-SQL index name is the last part.
      size_t dot = index.rfind('.');
      return dot == std::string::npos ? index : index.substr(dot + 1);
    }
  }
  return std::string();
}

std::vector<const TableInfo*> Catalogue::tablesOf(const std::string& database,
                                                  const std::string& pattern) {
  // Names are gathered first and resolved afterwards, as find() may run schema queries of its own.
  // Temporary tables are not listed, since just sqlite_schema is read, and sysprocesses comes
  // after the sorted names.
  std::vector<std::string> names;
  StmtPtr q = sqlitePrepare(
      db_, "SELECT name FROM sqlite_schema WHERE type IN ('table','view') ORDER BY name");
  const std::string prefix = database + ".";
  while (sqlite3_step(q.get()) == SQLITE_ROW) {
    std::string n = sqliteText(q.get(), 0);
    if (n.compare(0, prefix.size(), prefix) == 0 && likeMatch(pattern, n.substr(prefix.size())))
      names.push_back(n);
  }
  if (database == "master" && likeMatch(pattern, "sysprocesses")) names.push_back(SYSPROCESSES);
  std::vector<const TableInfo*> out;
  for (const auto& n : names)
    if (const TableInfo* t = find(n)) out.push_back(t);
  return out;
}

}  // namespace dbs
