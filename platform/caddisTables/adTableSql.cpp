/*
 * Runs the table units' SQL over a DB-Library connection and turns failures into status codes with
 * text in ad_msg. A caller gets its table names from adTablesFor, builds a statement with adQuote
 * and adCrcText, and passes it to adRun. That walks through the results and gives each row to a
 * callback, which reads text columns with adText.
 */
#include "adTableSql.h"

#include <cstdarg>
#include <cstdio>

#include "crc.h"
#include "dbMessage.h"
#include "dbWrapper.h"

namespace {
const MSG tableMsgs[] = {
    {AD_DB_FAILURE, "Error: Archive directory statement failed."},
    {AD_NO_TABLES, "Error: Medium %d has no volume and file tables."},
    {AD_BAD_MODE, "Error: Lookup mode %d is not supported."},
    {AD_NO_MEMORY, "Error: Memory allocation failure."},
};
const int tableNumMsgs = sizeof tableMsgs / sizeof tableMsgs[0];

// The database's own text is moved behind the general message and then cleared, so it cannot turn
// up again in a later failure.
int dbFailure() {
  adTableMessage(AD_DB_FAILURE);
  msg_append(ad_msg, db_msg);
  msg_clear(db_msg);
  return AD_DB_FAILURE;
}
}  // namespace

void adTableMessage(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(ad_msg, "ad", tableNumMsgs, tableMsgs, status, args);
  va_end(args);
}

int adTablesFor(AD_MEDIUM medium, AD_TABLES* tables) {
  char* database = nullptr;
  char* fileTable = nullptr;
  char* volumeTable = nullptr;
  if ((medium != AD_MED_MFS && medium != AD_MED_MD) ||
      ad_dbinfo_get(medium, nullptr, &database, &fileTable, &volumeTable) != 0 || !database ||
      !fileTable || !volumeTable) {
    adTableMessage(AD_NO_TABLES, static_cast<int>(medium));
    return AD_NO_TABLES;
  }
  // The two dots leave the owner out, so the server looks for the table under its default owner.
  tables->files = std::string(database) + ".." + fileTable;
  tables->volumes = std::string(database) + ".." + volumeTable;
  return 0;
}

int adRun(DBPROCESS* dbproc, const std::string& sql, const std::function<int(DBPROCESS*)>& perRow) {
  // Drops rows an earlier statement left unread; DB-Library refuses a new command while results
  // are pending.
  dbcanquery(dbproc);
  if (dbcmd(dbproc, sql.c_str()) == FAIL || db_sqlexec(dbproc) != 0) return dbFailure();
  int status = 0;
  RETCODE rc;
  while ((rc = dbresults(dbproc)) == SUCCEED) {
    int row;
    while ((row = dbnextrow(dbproc)) != NO_MORE_ROWS) {
      if (row == FAIL) return dbFailure();
      // After a callback fails, the remaining rows are still fetched but no longer passed on,
      // which leaves the connection ready for the next statement. The first status is the one
      // returned.
      if (perRow && status == 0) status = perRow(dbproc);
    }
  }
  if (rc == FAIL) return dbFailure();
  return status;
}

std::string adQuote(const char* text) { return db_quote(text ? text : ""); }

std::string adCrcText(AD_VOLCRC crc) {
  char text[16];
  return crc322str(crc, text);
}

int adText(DBPROCESS* dbproc, int column, char* field, int size) {
  int rc = db_stringdata(dbproc, column, field, size);
  // The result 2 is accepted like 0; others become AD_DB_FAILURE.
  if (rc == 0 || rc == 2) return 0;
  return dbFailure();
}
