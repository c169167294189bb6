// What a session knows of the tables: read from the SQLite schema, where every
// column keeps its declared T-SQL type name, and cached until any session changes
// the schema.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ColumnType.h"

namespace dbs {

struct CatalogueColumn {
  std::string name;
  DeclaredType decl;  // decl.type.nullable from NOT NULL
};

struct TableInfo {
  std::string sqliteName;  // "db.table" as stored
  std::string database;
  std::string name;  // without the database
  bool isView = false;
  std::vector<CatalogueColumn> columns;

  // Index of the column (case-insensitive), or -1.
  int find(const std::string& column) const;
};

class Catalogue {
 public:
  explicit Catalogue(sqlite3* db) : db_(db) {}

  // Drops the cache when the schema generation moved on.
  void sync(uint64_t generation);
  void clear() {
    tables_.clear();
    ++epoch_;
  }
  // Moves on whenever what the session knows of the schema is dropped: a translation
  // made under another epoch may have read columns that are no longer there.
  uint64_t epoch() const { return epoch_; }

  // The table or view stored as `sqliteName`, or nullptr.
  const TableInfo* find(const std::string& sqliteName);

  // The name of the unique index of the table made of exactly these columns.
  std::string uniqueIndexName(const std::string& sqliteName,
                              const std::vector<std::string>& columns);

  // Tables and views of a database whose names match a LIKE pattern (case-sensitive).
  std::vector<const TableInfo*> tablesOf(const std::string& database, const std::string& pattern);

  // The sysprocesses table lives in memory; it is described here.
  static const char* SYSPROCESSES;

 private:
  std::unique_ptr<TableInfo> load(const std::string& sqliteName);

  sqlite3* db_;
  uint64_t generation_ = 0;
  uint64_t epoch_ = 0;
  std::map<std::string, std::unique_ptr<TableInfo>> tables_;  // by lower-case name
};

std::string lowerCase(const std::string& s);
// SQL LIKE with % and _ (case-sensitive).
bool likeMatch(const std::string& pattern, const std::string& text);

}  // namespace dbs
