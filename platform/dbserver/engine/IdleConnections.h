// Connections of sessions that ended, kept for the next sessions: opening one reads
// and parses the whole schema again, a few milliseconds with every database loaded,
// which each login of a one-shot program paid. A connection is kept only in the
// state a fresh one has: no transaction, no statement, no temporary table, no session
// handlers; anything else closes it. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "SqliteHandles.h"

namespace dbs {

class IdleConnections {
 public:
  // Enough for the sequential logins of one-shot programs and a few at once; each
  // keeps its schema and page cache.
  static constexpr size_t CAPACITY = 4;

  // An idle connection, or null when there is none.
  DbPtr take();
  // Keeps `db` when it can be reset and there is room; closes it otherwise. Its
  // functions still name the ended session's context: the next session registers
  // them again before it runs anything.
  void give(DbPtr db);

  // Brings a connection back to the state of a fresh one; false when it cannot be.
  static bool reset(sqlite3* db);

 private:
  std::mutex mutex_;  // guards idle_
  std::vector<DbPtr> idle_;
};

}  // namespace dbs
