// RAII owners of SQLite handles, the failure they report, and small SQL helpers.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace dbs {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct DbDeleter {
  void operator()(sqlite3* d) const { sqlite3_close_v2(d); }
};
using DbPtr = std::unique_ptr<sqlite3, DbDeleter>;

// An error reported by SQLite, before it is turned into a server message.
class SqliteFailure : public std::runtime_error {
 public:
  SqliteFailure(int code, const std::string& msg) : std::runtime_error(msg), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Runs SQL text without results; throws SqliteFailure.
void sqliteExec(sqlite3* db, const std::string& sql);
// Prepares one statement outside the cache; throws SqliteFailure.
StmtPtr sqlitePrepare(sqlite3* db, const std::string& sql);
// A column of the current row as text ("" for NULL).
std::string sqliteText(sqlite3_stmt* s, int col);
// "name" with embedded quotes doubled.
std::string quoteName(const std::string& name);
// 'text' with embedded quotes doubled.
std::string quoteString(const std::string& text);

}  // namespace dbs
