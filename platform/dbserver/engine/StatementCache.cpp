/*
 * Keeps compiled SQLite statements by SQL text in two structures that must change together: a list
 * ordered by last use, and a map whose entries hold positions in that list.
 */
#include "StatementCache.h"

namespace dbs {

sqlite3_stmt* StatementCache::get(const std::string& sql) {
  auto it = entries_.find(sql);
  if (it != entries_.end()) {
    // Splicing moves the node without invalidating the stored position.
    order_.splice(order_.begin(), order_, it->second.pos);
    sqlite3_stmt* s = it->second.stmt.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
  }
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw SqliteFailure(rc, sqlite3_errmsg(db_));
  }
  if (raw == nullptr) throw SqliteFailure(SQLITE_MISUSE, "empty statement");
  if (entries_.size() >= capacity_) {
    // The key is read from the list node, so the map entry goes first.
    entries_.erase(order_.back());
    order_.pop_back();
  }
  order_.push_front(sql);
  entries_[sql] = Entry{StmtPtr(raw), order_.begin()};
  return raw;
}

void StatementCache::clear() {
  entries_.clear();
  order_.clear();
}

}  // namespace dbs
