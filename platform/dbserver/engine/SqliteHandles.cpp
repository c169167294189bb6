/*
 * Turns SQLite's result codes into SqliteFailure exceptions and builds quoted SQL text, so that
 * the engine and its sessions need not check codes after each helper call.
 */
#include "SqliteHandles.h"

namespace dbs {

void sqliteExec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // Copied before the free below, because the exception needs the text afterwards.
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
  // The byte count is asked for after the text, so it measures the UTF-8 form, and embedded zero
  // bytes are kept.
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
