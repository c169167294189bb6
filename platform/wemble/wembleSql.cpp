/*
 * Runs the SQL of the media archive calls over DB-Library and turns failures into a message and a
 * negative status. Callers build a statement with the naming and quoting helpers, pass it to
 * execute or select, and read columns inside the row handler. Both runners first cancel what is
 * pending on the connection, so a row handler must not start another statement on it.
 */
#include "wembleSql.h"

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"

namespace wemble {

// The two dots leave out the owner, which the server then resolves: database arch and table files
// give arch..files.
std::string table(const char* name) { return std::string(localAm.laDatabase) + ".." + name; }

std::string quote(const char* text) { return db_quote(text); }

// A zero code is written as a blank, so it comes back from the code reader as a blank and not as
// zero.
std::string quote(char code) {
  char text[2] = {code ? code : ' ', '\0'};
  return db_quote(text);
}

std::string time(time_t when) { return db_time_literal(when); }

int checkInit() {
  if (amInitFlag) return 0;
  amFormatMessage(-10);
  return -10;
}

// Clearing db_msg after the append keeps this text out of the next failure's message.
int failure(int status) {
  amFormatMessage(status);
  msg_append(amMsg, db_msg);
  msg_clear(db_msg);
  return status;
}

namespace {
// A statement can yield several results, and all must be consumed before the next command. A
// negative DBCOUNT means no count applies, so the last real one is kept.
int drain(DBPROCESS* db, int* count) {
  RETCODE rc;
  while ((rc = dbresults(db)) == SUCCEED) {
    if (count && DBCOUNT(db) >= 0) *count = DBCOUNT(db);
    dbcanquery(db);
  }
  return rc == FAIL ? -1 : 0;
}
}  // namespace

int execute(DBPROCESS* db, const std::string& sql, int* count) {
  if (count) *count = 0;
  dbcanquery(db);
  if (dbcmd(db, sql.c_str()) == FAIL || db_sqlexec(db) != 0 || drain(db, count) != 0) {
    return failure(-3);
  }
  return 0;
}

int select(DBPROCESS* db, const std::string& sql, const std::function<int(DBPROCESS*)>& row) {
  dbcanquery(db);
  if (dbcmd(db, sql.c_str()) == FAIL || db_sqlexec(db) != 0) return failure(-3);
  int result = 0;
  RETCODE rc;
  while ((rc = dbresults(db)) == SUCCEED) {
    int next;
    while ((next = dbnextrow(db)) != NO_MORE_ROWS) {
      if (next == FAIL) {
        result = failure(-3);
        break;
      }
      if (result == 0) result = row(db);
      // A nonzero result also keeps the handler from being called for later result sets.
      if (result != 0) break;
    }
    dbcanquery(db);
  }
  if (rc == FAIL && result == 0) result = failure(-3);
  return result;
}

namespace {
// Wrapper status 2 is accepted like 0; anything else becomes -4.
int columnResult(int rc) { return rc == 0 || rc == 2 ? 0 : failure(-4); }
}  // namespace

int text(DBPROCESS* db, int column, char* buffer, int size) {
  return columnResult(db_stringdata(db, column, buffer, size));
}

int integer(DBPROCESS* db, int column, int* value) {
  return columnResult(db_intdata(db, column, value));
}

int real(DBPROCESS* db, int column, float* value) {
  return columnResult(db_floatdata(db, column, value));
}

int when(DBPROCESS* db, int column, time_t* value) {
  return columnResult(db_timedata(db, column, value));
}

int code(DBPROCESS* db, int column, char* value) {
  char buffer[4];
  int rc = text(db, column, buffer, sizeof buffer);
  if (rc == 0) *value = buffer[0] ? buffer[0] : ' ';
  return rc;
}

}  // namespace wemble
