// Reads all rows of a prepared query (so that no read lock outlives the
// statement) and settles each column's wire type: from the translation, else
// from the column the value comes from, else from the values themselves.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "Catalogue.h"
#include "ResultTypes.h"
#include "SelectTranslator.h"

namespace dbs {

class ResultReader {
 public:
  // Throws SqliteFailure (from sqlite3_step) or SqlError (a value the type cannot carry;
  // 701 when the rows would take more than `budget` bytes, which is reduced by what
  // they take).
  static void read(sqlite3_stmt* stmt, const std::vector<ResultColumn>& hints, Catalogue& catalogue,
                   size_t& budget, StatementResult& out);
};

}  // namespace dbs
