// master..sysprocesses as an eponymous SQLite virtual table over the session
// registry: queried like a table, it costs a login no write lock and never keeps
// rows of sessions that are gone.
#pragma once

#include <sqlite3.h>

namespace dbs {

class SessionRegistry;

class SysProcessesTable {
 public:
  // The registry must outlive the connection. Throws SqliteFailure.
  static void install(sqlite3* db, SessionRegistry* registry);
};

}  // namespace dbs
