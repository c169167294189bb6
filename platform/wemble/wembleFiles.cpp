// Media files. Selections are read whole and served from memory (see wembleUnits.cpp).
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "am.h"
#include "wembleSql.h"

using namespace wemble;

namespace {

// One selection exists per process: each load replaces it, so starting a second selection ends the
// walk through the first.
std::vector<AM_FILE> selection;
// Index of the row to serve next; load sets it back to 0 together with clearing the selection, so
// the two stay in step.
size_t next = 0;

// The order is a contract: readFile reads these columns by position 1 to 10, and the insert in
// amFilePut lists its values in the same order. A new column has to go into all three places.
const char* const FILE_COLUMNS =
    "file_id, filename, media_request_id, media_unit_name, date_notified, source_id, "
    "compression_flag, "
    "filesize, uncomp_filesize, status";

// Local midnight of the day that holds the given time: 14:30 becomes 00:00 of the same date. Zero
// means no time and stays 0, so an absent date does not turn into a day around 1970.
time_t dayOf(time_t when) {
  if (when == 0) return 0;
  struct tm local;
  localtime_r(&when, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // With -1 mktime works out daylight saving for midnight itself, which can differ from the
  // setting at the original hour on a changeover day.
  local.tm_isdst = -1;
  return mktime(&local);
}

// The first column that fails stops the later reads and its status is returned. The day field has
// no column of its own; it is derived from the notification time, which is why amFilePut does not
// write it.
int readFile(DBPROCESS* db, AM_FILE* f) {
  int rc = text(db, 1, f->amfFileId, sizeof f->amfFileId);
  if (rc == 0) rc = text(db, 2, f->amfFilename, sizeof f->amfFilename);
  if (rc == 0) rc = integer(db, 3, &f->amfMediaRequestId);
  if (rc == 0) rc = text(db, 4, f->amfMediaUnitName, sizeof f->amfMediaUnitName);
  if (rc == 0) rc = when(db, 5, &f->amfDateNotified);
  if (rc == 0) rc = text(db, 6, f->amfSourceId, sizeof f->amfSourceId);
  if (rc == 0) rc = code(db, 7, &f->amfCompressionFlag);
  if (rc == 0) rc = integer(db, 8, &f->amfFileSize);
  if (rc == 0) rc = integer(db, 9, &f->amfUncompFileSize);
  if (rc == 0) rc = code(db, 10, &f->amfStatus);
  f->amfDayNotified = dayOf(f->amfDateNotified);
  return rc;
}

int load(DBPROCESS* db, const std::string& where) {
  selection.clear();
  next = 0;
  // Set before the select runs, so AM_FG_NEXT after a selection without rows gets AM_FILE_NONE and
  // not -6.
  localAm.laCursorOpen = true;
  return select(db,
                std::string("select ") + FILE_COLUMNS + " from " + table(localAm.laMedFilesTable) +
                    " where " + where + " order by filename",
                [](DBPROCESS* p) {
                  AM_FILE f = {};
                  int rc = readFile(p, &f);
                  if (rc == 0) selection.push_back(f);
                  return rc;
                });
}

std::string requestIs(int id) { return "media_request_id = " + std::to_string(id); }

// A null or empty unit name becomes the bare word null, used both as a stored value and in
// comparisons. The comparisons rely on Transact-SQL matching "= null" with null rows, which it
// does while ansinull is off.
std::string unitValue(const char* unit) {
  return unit && *unit ? quote(unit) : std::string("null");
}

}  // namespace

// Each selecting mode loads its rows and then serves the first of them in the same call;
// AM_FG_NEXT serves the following ones. The arguments after db must match the mode in number and
// type, as va_arg cannot check them. The caller's record is written only when 0 is returned.
int amFileGet(int mode, AM_FILE* file, DBPROCESS* db, ...) {
  if (int rc = checkInit()) return rc;
  va_list args;
  va_start(args, db);
  int rc = 0;
  switch (mode) {
    case AM_FG_QUEUEABLE:
      // Files with status R that no unit has claimed yet.
      rc = load(db, requestIs(va_arg(args, int)) + " and status = 'R' and media_unit_name = null");
      break;
    case AM_FG_MEDIA_REQUEST_ID:
      rc = load(db, requestIs(va_arg(args, int)));
      break;
    case AM_FG_MEDIA_ID_FNAME: {
      int id = va_arg(args, int);
      const char* name = va_arg(args, const char*);
      rc = load(db, requestIs(id) + " and filename = " + quote(name));
      break;
    }
    case AM_FG_MEDIA_UNIT_ID: {
      int id = va_arg(args, int);
      const char* unit = va_arg(args, const char*);
      rc = load(db, requestIs(id) + " and media_unit_name = " + unitValue(unit));
      break;
    }
    // Here the name is quoted as it stands, while AM_FG_MEDIA_UNIT_ID turns a null or empty name
    // into a search for files without a unit.
    case AM_FG_MEDIA_UNIT: {
      const AM_UNIT* unit = va_arg(args, const AM_UNIT*);
      rc = load(db, requestIs(unit->amuMediaRequestId) +
                        " and media_unit_name = " + quote(unit->amuMediaUnitName));
      break;
    }
    case AM_FG_UNWRITTEN:
      // Leaves out the files that AM_FU_COMPLETE_USER has marked D.
      rc = load(db, requestIs(va_arg(args, int)) + " and status != 'D'");
      break;
    case AM_FG_NEXT:
      if (!localAm.laCursorOpen) {
        va_end(args);
        amFormatMessage(-6);
        return -6;
      }
      break;
    default:
      va_end(args);
      amFormatMessage(-7, mode);
      return -7;
  }
  va_end(args);
  if (rc != 0) return rc;
  // The index stays at the end, so further AM_FG_NEXT calls keep returning AM_FILE_NONE until a
  // new selection is loaded.
  if (next >= selection.size()) return AM_FILE_NONE;
  *file = selection[next++];
  return 0;
}

// Writes by request id and filename: an update is tried first, and a row is inserted only when the
// update changed none. The two key columns are therefore missing from the set list.
int amFilePut(AM_FILE* f, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  std::string key =
      " where " + requestIs(f->amfMediaRequestId) + " and filename = " + quote(f->amfFilename);
  int changed = 0;
  int rc =
      execute(db,
              "update " + table(localAm.laMedFilesTable) + " set file_id = " + quote(f->amfFileId) +
                  ", media_unit_name = " + unitValue(f->amfMediaUnitName) + ", date_notified = " +
                  time(f->amfDateNotified) + ", source_id = " + quote(f->amfSourceId) +
                  ", compression_flag = " + quote(f->amfCompressionFlag) +
                  ", filesize = " + std::to_string(f->amfFileSize) + ", uncomp_filesize = " +
                  std::to_string(f->amfUncompFileSize) + ", status = " + quote(f->amfStatus) + key,
              &changed);
  // A failed update returns here as well, so an insert never follows an error.
  if (rc != 0 || changed > 0) return rc;
  // A new row without a notification time gets the server's, as the packer's rows do.
  std::string notified = f->amfDateNotified ? time(f->amfDateNotified) : std::string("getdate()");
  return execute(db, "insert into " + table(localAm.laMedFilesTable) + " (" + FILE_COLUMNS +
                         ") values (" + quote(f->amfFileId) + ", " + quote(f->amfFilename) + ", " +
                         std::to_string(f->amfMediaRequestId) + ", " +
                         unitValue(f->amfMediaUnitName) + ", " + notified + ", " +
                         quote(f->amfSourceId) + ", " + quote(f->amfCompressionFlag) + ", " +
                         std::to_string(f->amfFileSize) + ", " +
                         std::to_string(f->amfUncompFileSize) + ", " + quote(f->amfStatus) + ")");
}

// A delete that matches no row still returns 0, since the row count is not asked for.
int amFileDelete(AM_FILE* f, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  return execute(db, "delete from " + table(localAm.laMedFilesTable) + " where " +
                         requestIs(f->amfMediaRequestId) +
                         " and filename = " + quote(f->amfFilename));
}

int amFileUpdate(int mode, DBPROCESS* db, int id, const char* unit) {
  if (int rc = checkInit()) return rc;
  switch (mode) {
    // Only the unit name is taken back; the status stays, so files still at R are found by
    // AM_FG_QUEUEABLE again.
    case AM_FU_MEDIA_Q_ROLLBACK:
      return execute(db, "update " + table(localAm.laMedFilesTable) +
                             " set media_unit_name = null where " + requestIs(id) +
                             " and media_unit_name = " + quote(unit ? unit : ""));
    // Marks every file of the request, whatever its unit; the unit argument is not used in this
    // mode.
    case AM_FU_COMPLETE_USER:
      return execute(db, "update " + table(localAm.laMedFilesTable) + " set status = 'D' where " +
                             requestIs(id));
    default:
      amFormatMessage(-8, mode);
      return -8;
  }
}
