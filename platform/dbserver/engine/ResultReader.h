// Reads the rows of a prepared query and settles each column's wire type: from the
// translation, else from the column the value comes from, else from the values
// themselves. A result is first read ahead up to a bound; one that ends within it
// gets its formats from all its values. One that outgrows it, when there is a sink
// to stream to, gets formats fixed from the declared types and the rows read ahead,
// wide enough for any later value of the column, and goes out row by row.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <vector>

#include "Catalogue.h"
#include "ResultSink.h"
#include "ResultTypes.h"
#include "SelectTranslator.h"

namespace dbs {

class ResultReader {
 public:
  // The look-ahead: at most this many rows, or this many bytes held.
  static constexpr size_t LOOKAHEAD_ROWS = 5000;
  static constexpr size_t LOOKAHEAD_BYTES = size_t(8) << 20;

  // Without a sink all rows go to out.rows. With one, a result that outgrows the
  // look-ahead (or `budget`) goes to it row by row, out.rows stays empty and
  // out.count counts them. Throws SqliteFailure (from sqlite3_step; SQLITE_INTERRUPT
  // when the sink refuses a row) or SqlError: a value the type cannot carry, a later
  // value the fixed format cannot carry (7000), or 701 when the rows held would take
  // more than `budget` bytes; `budget` is reduced by what stays held.
  static void read(sqlite3_stmt* stmt, const std::vector<ResultColumn>& hints, Catalogue& catalogue,
                   size_t& budget, StatementResult& out, ResultSink* sink = nullptr);
};

}  // namespace dbs
