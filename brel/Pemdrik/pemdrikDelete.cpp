// Deleting a re-ingested volume's file rows in rounds of 500.
#include <string>

#include "ad.h"
#include "crc.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "pemdrik.h"
#include "toolGlobals.h"

namespace {

// Reads every result set of the last command to its end and throws the rows away, so the
// connection is free for the next command. Gives 0 once no result set is left and -1 when
// dbresults fails.
int readAllResults(DBPROCESS* db) {
  // Rows left of the current set would make the next dbresults fail.
  dbcanquery(db);
  RETCODE rc;
  while ((rc = dbresults(db)) == SUCCEED) {
    while (dbnextrow(db) != NO_MORE_ROWS) {
    }
  }
  return rc == FAIL ? -1 : 0;
}

int statement(DBPROCESS* db, const char* sql) {
  if (db_simple_query(db, sql) != 0) {
    reportLibraryError(-4, db_msg);
    return -5;
  }
  if (readAllResults(db) != 0) return reportLibraryError(-4, db_msg);
  return 0;
}

// The rounds cap every statement at 500 rows; later statements of the tool and of
// the library on this connection must not stay capped, whatever the rounds did.
struct RowcountReset {
  DBPROCESS* db;
  // A round that stopped halfway can leave results pending, and these must go before another
  // command can be sent. A failure here is dropped, since a destructor has no status to return.
  ~RowcountReset() {
    dbcanquery(db);
    if (db_simple_query(db, "set rowcount 0") == 0) readAllResults(db);
  }
};

int countRows(DBPROCESS* db, const char* database, const char* fileTable, const char* crc,
              int* count) {
  if (dbfcmd(db, "select count(*) \nfrom %s..%s files \nwhere files.crc = %s \n", database,
             fileTable, crc) == FAIL ||
      db_sqlexec(db) != 0 || dbresults(db) != SUCCEED || dbnextrow(db) == FAIL)
    return reportLibraryError(-4, db_msg);
  int rc = db_intdata(db, 1, count);
  readAllResults(db);
  // A return of 2 counts as zero rows rather than as a failure; other nonzero values end the
  // deletion.
  if (rc == 2) *count = 0;
  if (rc != 0 && rc != 2) {
    reportLibraryError(-4, db_msg);
    return -5;
  }
  return 0;
}

// Deletes at most 500 file rows in a transaction of its own, so rounds already committed stay
// deleted if a later one fails. The join deletes nothing unless the volume table still holds a row
// with this CRC.
int round(DBPROCESS* db, const char* database, const char* fileTable, const char* volumeTable,
          const char* crc) {
  int rc = statement(db, "set ROWCOUNT 500 \n");
  if (rc == 0) rc = statement(db, "begin transaction");
  if (rc != 0) return rc;
  if (dbfcmd(db,
             "delete \n    %s..%s \nfrom \n    %s..%s vol, \n    %s..%s file \nwhere \n    "
             "vol.crc = %s \n    and file.crc = %s \n",
             database, fileTable, database, volumeTable, database, fileTable, crc, crc) == FAIL ||
      db_sqlexec(db) != 0) {
    reportLibraryError(-4, db_msg);
    return -5;
  }
  if (readAllResults(db) != 0) return reportLibraryError(-4, db_msg);
  return statement(db, "commit transaction");
}

}  // namespace

// Needs globals.gCrc set, as lookUp does from the volume record it found.
int deleteVolumeFiles() {
  char* database = nullptr;
  char* fileTable = nullptr;
  char* volumeTable = nullptr;
  if (ad_dbinfo_get(AD_MED_MFS, nullptr, &database, &fileTable, &volumeTable) != 0)
    return reportLibraryError(-1, ad_msg);
  char crc[16];
  crc322str(*globals.gCrc, crc);
  DBPROCESS* db = globals.gDbProc1;
  int count = 0;
  int rc = countRows(db, database, fileTable, crc, &count);
  if (rc != 0) return rc;
  RowcountReset reset{db};
  // The count taken beforehand fixes the number of rounds: 1200 rows give rounds at 0, 500 and
  // 1000, the last one deleting 200. A count of 0 runs none.
  for (int deleted = 0; deleted < count; deleted += 500) {
    rc = round(db, database, fileTable, volumeTable, crc);
    if (rc != 0) return rc;
  }
  return 0;
}
