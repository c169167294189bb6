// The tables a (sub)query can name, with the aliases the SQLite text uses for
// them; inner scopes see outer ones (correlated subqueries).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "ColumnType.h"

namespace dbs {

struct ScopeColumn {
  std::string name;
  std::optional<ColumnType> type;
};

struct ScopeTable {
  std::string alias;      // what the SQLite text calls it; empty: column names stay unqualified
  std::string shortName;  // table name without database, as written
  std::string sqliteName;
  const TableInfo* info = nullptr;  // null for a derived table
  std::vector<ScopeColumn> derived;

  std::vector<ScopeColumn> columns() const;
};

struct ResolvedColumn {
  std::string sql;  // "alias"."column" or "column"
  std::string column;
  std::optional<ColumnType> type;
  bool found = false;
};

class Scope {
 public:
  explicit Scope(const Scope* outer = nullptr) : outer_(outer) {}

  void add(ScopeTable t) { tables_.push_back(std::move(t)); }
  const std::vector<ScopeTable>& tables() const { return tables_; }
  const Scope* outer() const { return outer_; }
  bool hasAlias(const std::string& alias) const;

  // The table a qualifier names: an alias, else a table name, else "db.table".
  const ScopeTable* findTable(const std::string& qualifier) const;

  // parts: [col], [table, col], [owner, table, col], [db, owner-or-empty, table, col].
  ResolvedColumn resolve(const std::vector<std::string>& parts) const;

 private:
  const Scope* outer_;
  std::vector<ScopeTable> tables_;
};

}  // namespace dbs
