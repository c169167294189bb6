// How much of a media request is in which state: one query per count on the
// configured media files or media units table.
#include <cstring>
#include <string>
#include <type_traits>

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"

namespace {

// Tells a missing row from a row that was read, because queryValue returns 0 for both. A null
// column counts as Found.
enum class Read { Found, NoRow };

// Before amInit the names are unset; the query is then never sent (-10).
std::string table(const char* name) {
  // The two dots leave the owner out: "brel" and "media_files" give brel..media_files. Null names
  // become empty text because callers build their SQL before queryValue looks at amInitFlag, and a
  // std::string must not be made from a null pointer.
  return std::string(localAm.laDatabase ? localAm.laDatabase : "") + ".." + (name ? name : "");
}
std::string filesTable() { return table(localAm.laMedFilesTable); }
std::string unitsTable() { return table(localAm.laMedUnitsTable); }

std::string requestIs(int id) { return "media_request_id = " + std::to_string(id); }
std::string unitIs(const char* unit) { return "media_unit_name = " + db_quote(unit); }

// No arguments go to the formatter, so status must be a code whose text has no conversions, as -3
// and -4 have. db_msg is cleared once appended, so a later failure does not repeat this text.
int libraryFailure(int status) {
  amFormatMessage(status);
  msg_append(amMsg, db_msg);
  msg_clear(db_msg);
  return status;
}

// Runs sql and reads the first column of its first row into value (null reads as 0).
template <typename T>
int queryValue(DBPROCESS* db, const std::string& sql, T* value, Read* read) {
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  // Rows left pending by an earlier query on the caller's connection would make DB-Library refuse
  // the new command.
  dbcanquery(db);
  if (dbcmd(db, sql.c_str()) == FAIL || db_sqlexec(db) != 0 || dbresults(db) != SUCCEED) {
    return libraryFailure(-3);
  }
  int row = dbnextrow(db);
  if (row == FAIL) return libraryFailure(-3);
  if (row == NO_MORE_ROWS) {
    *read = Read::NoRow;
    return 0;
  }
  // The column has to be read before the dbcanquery below discards the current row.
  int rc;
  if constexpr (std::is_same<T, float>::value) {
    rc = db_floatdata(db, 1, value);
  } else {
    rc = db_intdata(db, 1, value);
  }
  // Drops the remaining rows and result sets, which leaves the connection ready for the caller's
  // next command.
  dbcanquery(db);
  while (dbresults(db) == SUCCEED) dbcanquery(db);
  // Code 2 stands for a null column, which is what sum() gives when no row matches; a unit without
  // files thus has the amount 0.
  if (rc == 2) {
    *value = 0;
  } else if (rc != 0) {
    return libraryFailure(-4);
  }
  *read = Read::Found;
  return 0;
}

// A count that must find its row.
template <typename T>
int count(DBPROCESS* db, const std::string& sql, T* value) {
  // The answer goes to a local first, so the caller's value stays as it was on failure. An
  // aggregate without group by yields one row even when nothing matches, so a missing row is an
  // error here and not a zero.
  Read read = Read::NoRow;
  T found = 0;
  int rc = queryValue(db, sql, &found, &read);
  if (rc != 0) return rc;
  if (read == Read::NoRow) return -3;
  *value = found;
  return 0;
}

int unitsInStatus(DBPROCESS* db, int id, char status, int* number) {
  return count(db,
               "select count(*) from " + unitsTable() + " where " + requestIs(id) +
                   " and status = " + db_quote(std::string(1, status).c_str()),
               number);
}

// Whether the unit's row meets condition (" and ..." after the request and the unit).
int unitMeets(DBPROCESS* db, int id, const char* unit, const char* condition, bool* meets) {
  int n = 0;
  int rc = count(db,
                 "select count(*) from " + unitsTable() + " where " + requestIs(id) + " and " +
                     unitIs(unit) + condition,
                 &n);
  // A unit that does not exist gives n = 0 and so the answer false with status 0, not an error. On
  // failure meets is left alone.
  if (rc == 0) *meets = n == 1;
  return rc;
}

}  // namespace

int amNumOnUnit(DBPROCESS* db, int id, const char* unit, int* number) {
  return count(
      db,
      "select count(*) from " + filesTable() + " where " + requestIs(id) + " and " + unitIs(unit),
      number);
}

int amAmountOnUnit(DBPROCESS* db, int id, const char* unit, int* amount) {
  return count(db,
               "select sum(filesize) from " + filesTable() + " where " + requestIs(id) + " and " +
                   unitIs(unit),
               amount);
}

int amCleanedUp(DBPROCESS* db, int id, const char* unit, bool* cleanedUp) {
  // Status 'D' (AM_UNIT_CLEANED) does not count here, just 'C'.
  return unitMeets(db, id, unit, " and status = 'C'", cleanedUp);
}

int amNumCleanupable(DBPROCESS* db, int id, int* number) {
  return unitsInStatus(db, id, AM_UNIT_WRITTEN, number);
}

int amNumCopiesWritten(DBPROCESS* db, int id, const char* unit, int* number) {
  // Goes to queryValue directly instead of count, because a missing unit is a valid case here: it
  // answers 0 copies, as a null column does.
  Read read = Read::NoRow;
  int found = 0;
  int rc = queryValue(db,
                      "select copies_written from " + unitsTable() + " where " + requestIs(id) +
                          " and " + unitIs(unit),
                      &found, &read);
  if (rc == 0) *number = read == Read::Found ? found : 0;
  return rc;
}

int amNumWriteable(DBPROCESS* db, int id, int* number) {
  return unitsInStatus(db, id, AM_UNIT_PREPARED, number);
}

int amPrepared(DBPROCESS* db, int id, const char* unit, bool* prepared) {
  // A written unit still counts as prepared; one that has moved on to 'C' or 'D' does not.
  return unitMeets(db, id, unit, " and status in ('P', 'W')", prepared);
}

int amNumPreparable(DBPROCESS* db, int id, int* number) {
  return unitsInStatus(db, id, AM_UNIT_QUEUED, number);
}

// The two request types ask opposite questions. For "ARCH" one unit in status 'C' is enough; for
// "USER" a single file in another status than 'D' prevents it, and a request with no files passes.
int amNotifiable(DBPROCESS* db, int id, const char* requestType, bool* notifiable) {
  int n = 0;
  if (requestType && strcmp(requestType, "ARCH") == 0) {
    int rc = unitsInStatus(db, id, AM_UNIT_CLEANED_SOURCE, &n);
    if (rc == 0) *notifiable = n > 0;
    return rc;
  }
  if (requestType && strcmp(requestType, "USER") == 0) {
    int rc = count(
        db,
        "select count(*) from " + filesTable() + " where " + requestIs(id) + " and status != 'D'",
        &n);
    if (rc == 0) *notifiable = n == 0;
    return rc;
  }
  // An unknown or null type sends no query, so the check that queryValue would make is repeated
  // here to keep -10 ahead of -3.
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  return -3;
}

// Adds files in no unit to files in units still being built. It takes two queries because the join
// on the unit name drops files whose name is null. Unlike the other counts it sets the output to 0
// at the start, so a failure leaves 0 there.
int amAmountQueueable(DBPROCESS* db, int id, float* amount) {
  *amount = 0;
  float loose = 0;
  int rc = count(db,
                 "select sum(convert(float, filesize)) from " + filesTable() + " where " +
                     requestIs(id) + " and status = 'R' and media_unit_name = null",
                 &loose);
  if (rc != 0) return rc;
  float building = 0;
  rc = count(db,
             "select sum(convert(float, f.filesize)) from " + filesTable() + " f, " + unitsTable() +
                 " u where f.media_request_id = " + std::to_string(id) +
                 " and f.status = 'R' and u.media_request_id = f.media_request_id"
                 " and u.media_unit_name = f.media_unit_name and u.status = ' '",
             &building);
  if (rc != 0) return rc;
  *amount = loose + building;
  return 0;
}

int amAmountRetrievable(DBPROCESS* db, int id, float* amount) {
  // Sizes are converted to float before they are summed, so the total can pass the range of an
  // int. Suspended files ('S') are left out.
  return count(db,
               "select sum(convert(float, filesize)) from " + filesTable() + " where " +
                   requestIs(id) + " and status in (' ', 'U', 'E')",
               amount);
}
