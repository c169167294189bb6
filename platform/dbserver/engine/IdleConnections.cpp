/*
 * Hands connections of ended sessions to later ones: give resets a connection and stores it, and
 * take passes on the one stored last, with its ownership.
 */
#include "IdleConnections.h"

#include <string>
#include <utility>

namespace dbs {

DbPtr IdleConnections::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.empty()) return nullptr;
  DbPtr db = std::move(idle_.back());
  idle_.pop_back();
  return db;
}

void IdleConnections::give(DbPtr db) {
  // Runs before the lock is taken, since reset executes SQL and would otherwise hold up other
  // sessions.
  if (!db || !reset(db.get())) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < CAPACITY) idle_.push_back(std::move(db));
}

bool IdleConnections::reset(sqlite3* db) {
  // The ended session's handlers point at it.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  sqlite3_busy_handler(db, nullptr, nullptr);
  if (!sqlite3_get_autocommit(db) || sqlite3_next_stmt(db, nullptr) != nullptr) return false;
  try {
    // Temporary tables (with their indexes) go; any other temporary object, which
    // the dialect does not make, keeps the connection from being reused.
    std::vector<std::string> tables;
    {
      // The names are collected first and this query ends with its block, because SQLite refuses
      // to drop a table while a statement is still reading.
      StmtPtr q = sqlitePrepare(db, "SELECT type, name FROM sqlite_temp_schema");
      int rc;
      while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const std::string type = sqliteText(q.get(), 0);
        if (type == "table")
          tables.push_back(sqliteText(q.get(), 1));
        else if (type != "index")
          return false;
      }
      if (rc != SQLITE_DONE) return false;
    }
    if (tables.empty()) return true;
    for (const std::string& t : tables) sqliteExec(db, "DROP TABLE temp." + quoteName(t));
    StmtPtr left = sqlitePrepare(db, "SELECT count(*) FROM sqlite_temp_schema");
    return sqlite3_step(left.get()) == SQLITE_ROW && sqlite3_column_int(left.get(), 0) == 0 &&
           sqlite3_get_autocommit(db);
  } catch (const SqliteFailure&) {
    return false;
  }
}

}  // namespace dbs
