// The session's prepared statements by SQL text, so that a repeated statement
// (a cached translation with its literals bound) is not compiled again.
#pragma once

#include <sqlite3.h>

#include <list>
#include <string>
#include <unordered_map>

#include "SqliteHandles.h"

namespace dbs {

// Prepares (or finds) a statement; throws SqliteFailure. Least recently used ones
// are finalised beyond the capacity, all of them by clear() or the destructor.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db, size_t capacity = 128) : db_(db), capacity_(capacity) {}
  // The statement is reset and its bindings cleared; it stays owned by the cache.
  sqlite3_stmt* get(const std::string& sql);
  void clear();

 private:
  sqlite3* db_;
  size_t capacity_;
  std::list<std::string> order_;  // most recently used first
  struct Entry {
    StmtPtr stmt;
    std::list<std::string>::iterator pos;
  };
  std::unordered_map<std::string, Entry> entries_;
};

// Resets a statement and clears its bindings however its use ends, so that it holds
// no lock and no bound text outlives the values it points into.
struct StatementUse {
  sqlite3_stmt* s;
  ~StatementUse() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace dbs
