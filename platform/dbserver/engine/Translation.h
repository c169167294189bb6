// The SQLite side of one T-SQL statement.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BoundValue.h"
#include "SelectTranslator.h"

namespace dbs {

struct Translation {
  std::vector<std::string> sql;  // run in order, under one savepoint when several
  bool isQuery = false;          // the last one returns rows
  std::vector<ResultColumn> columns;
  bool counts = false;  // DML: report sqlite3_changes() of the last one
  bool changesSchema = false;
  std::string table;  // the table written, for messages
  std::optional<std::string> createDatabase;
  std::vector<BoundValue> params;  // ?1, ?2, ... of the SQL: literals bound, not written
};

}  // namespace dbs
