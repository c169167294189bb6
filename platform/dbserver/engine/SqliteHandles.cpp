#include "SqliteHandles.h"

namespace dbs {

sqlite3_stmt* StatementCache::get(const std::string& sql) {
  auto it = entries_.find(sql);
  if (it != entries_.end()) {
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

void sqliteExec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw SqliteFailure(rc, msg);
  }
}

StmtPtr sqlitePrepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw SqliteFailure(rc, sqlite3_errmsg(db));
  }
  return StmtPtr(raw);
}

std::string sqliteText(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  if (!t) return std::string();
  return std::string(reinterpret_cast<const char*>(t),
                     static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

std::string quoteName(const std::string& name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

std::string quoteString(const std::string& text) {
  std::string r = "'";
  for (char c : text) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

}  // namespace dbs
