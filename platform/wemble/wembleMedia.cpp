// Requests, their options and actions, media types, status texts and devices.
#include <cstdarg>
#include <cstring>
#include <string>
#include <unistd.h>

#include "am.h"
#include "wembleSql.h"

using namespace wemble;

namespace {

// readMedia reads these by position 1 to 10 and the insert in amPut follows the same order, so a
// change here has to be made in both.
const char* const MEDIA_COLUMNS =
    "media_request_id, media_request_name, source_id, date_requested, date_completed, "
    "media_request_type, media_type, num_copies, unit_name_format, status";

// Reading stops at the first column that fails. The record may then be partly filled, which is why
// amGet reads into a local one.
int readMedia(DBPROCESS* db, AM_MEDIA* m) {
  int rc = 0;
  if (rc == 0) rc = integer(db, 1, &m->ammMediaRequestId);
  if (rc == 0) rc = text(db, 2, m->ammMediaRequestName, sizeof m->ammMediaRequestName);
  if (rc == 0) rc = text(db, 3, m->ammSourceId, sizeof m->ammSourceId);
  if (rc == 0) rc = when(db, 4, &m->ammDateRequested);
  if (rc == 0) rc = when(db, 5, &m->ammDateCompleted);
  if (rc == 0) rc = text(db, 6, m->ammMediaRequestType, sizeof m->ammMediaRequestType);
  if (rc == 0) rc = text(db, 7, m->ammMediaType, sizeof m->ammMediaType);
  if (rc == 0) rc = integer(db, 8, &m->ammNumCopies);
  if (rc == 0) rc = text(db, 9, m->ammUnitNameFormat, sizeof m->ammUnitNameFormat);
  if (rc == 0) rc = code(db, 10, &m->ammStatus);
  return rc;
}

// Selects action rows of this process only, matching the process id that amActionAdd stores, so a
// row added under another process id is left alone. A null unit looks for rows stored without a
// unit name; an empty one is quoted as it stands.
std::string actionWhere(int id, const char* unit, const char* code) {
  return " where media_request_id = " + std::to_string(id) + " and action = " + quote(code) +
         " and process_id = " + std::to_string(getpid()) + " and media_unit_name " +
         (unit ? "= " + quote(unit) : std::string("= null"));
}

}  // namespace

// Looks up one request by its id, the single int expected after db. The mode is checked before the
// argument is fetched, so an unknown mode never reads an argument of the wrong type.
int amGet(int mode, AM_MEDIA* media, DBPROCESS* db, ...) {
  if (int rc = checkInit()) return rc;
  if (mode != AM_MG_MEDIA_REQUEST_ID) {
    amFormatMessage(-13, mode);
    return -13;
  }
  va_list args;
  va_start(args, db);
  int id = va_arg(args, int);
  va_end(args);
  // The row is read into a local record and copied out at the end, so the caller's record keeps
  // its contents on an error or when nothing is found.
  AM_MEDIA found = {};
  bool seen = false;
  int rc = select(db,
                  std::string("select ") + MEDIA_COLUMNS + " from " + table(localAm.laMediaTable) +
                      " where media_request_id = " + std::to_string(id),
                  [&](DBPROCESS* p) {
                    // Further rows are skipped with 0 because select would treat any other value
                    // as a failure and return it to the caller.
                    if (seen) return 0;
                    seen = true;
                    return readMedia(p, &found);
                  });
  if (rc != 0) return rc;
  // Not finding the request is reported by the return value alone, without a message.
  if (!seen) return AM_MEDIA_NONE;
  *media = found;
  return 0;
}

// Stores the whole record under its request id: update first, insert when no row was changed.
// Every field is overwritten, so a caller changing one field should start from a record read with
// amGet. Dates go through time as they are; a zero date does not become the server's time here,
// unlike in a new file row.
int amPut(AM_MEDIA* m, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  std::string values =
      "media_request_name = " + quote(m->ammMediaRequestName) +
      ", source_id = " + quote(m->ammSourceId) + ", date_requested = " + time(m->ammDateRequested) +
      ", date_completed = " + time(m->ammDateCompleted) +
      ", media_request_type = " + quote(m->ammMediaRequestType) +
      ", media_type = " + quote(m->ammMediaType) +
      ", num_copies = " + std::to_string(m->ammNumCopies) +
      ", unit_name_format = " + quote(m->ammUnitNameFormat) + ", status = " + quote(m->ammStatus);
  // Receives the number of updated rows, which is what tells an existing request from a new one.
  int changed = 0;
  int rc = execute(db,
                   "update " + table(localAm.laMediaTable) + " set " + values +
                       " where media_request_id = " + std::to_string(m->ammMediaRequestId),
                   &changed);
  // Returns on success and on error alike; only an update that ran and matched nothing goes on to
  // the insert.
  if (rc != 0 || changed > 0) return rc;
  return execute(db, "insert into " + table(localAm.laMediaTable) + " (" + MEDIA_COLUMNS +
                         ") values (" + std::to_string(m->ammMediaRequestId) + ", " +
                         quote(m->ammMediaRequestName) + ", " + quote(m->ammSourceId) + ", " +
                         time(m->ammDateRequested) + ", " + time(m->ammDateCompleted) + ", " +
                         quote(m->ammMediaRequestType) + ", " + quote(m->ammMediaType) + ", " +
                         std::to_string(m->ammNumCopies) + ", " + quote(m->ammUnitNameFormat) +
                         ", " + quote(m->ammStatus) + ")");
}

// The record is both key and result: the caller fills in the request id and process name, and only
// the options text is written back.
int amMediaOptionsGet(DBPROCESS* db, AM_MEDIA_OPTIONS* options) {
  if (int rc = checkInit()) return rc;
  bool seen = false;
  // The buffer has exactly the size of the target field, so the memcpy below can copy it whole,
  // terminator included. Its name hides the text function, hence the qualified call in the row
  // handler.
  char text[sizeof options->amoOptions] = "";
  int rc = select(db,
                  "select options from " + table(localAm.laMedOptionsTable) +
                      " where media_request_id = " + std::to_string(options->amoMediaRequestId) +
                      " and process_name = " + quote(options->amoProcessName),
                  [&](DBPROCESS* p) {
                    if (seen) return 0;
                    seen = true;
                    return wemble::text(p, 1, text, sizeof text);
                  });
  if (rc != 0) return rc;
  // The options field keeps what the caller had in it, so defaults set beforehand survive.
  if (!seen) return AM_OPTIONS_NONE;
  memcpy(options->amoOptions, text, sizeof text);
  return 0;
}

// Fetches the sizes and limits of one media type by name. As in amGet, the first row counts and
// the caller's record is touched only on success.
int amMediaTypeGet(int mode, AM_MED_TYPE* type, DBPROCESS* db, const char* typeName) {
  if (int rc = checkInit()) return rc;
  if (mode != AM_TG_TYPE) {
    amFormatMessage(-20, mode);
    return -20;
  }
  AM_MED_TYPE found = {};
  bool seen = false;
  int rc =
      select(db,
             "select media_type, block_size, dir_overhead, file_overhead, max_size, split_size, "
             "threshold from " +
                 table(localAm.laMedTypesTable) + " where media_type = " + quote(typeName),
             [&](DBPROCESS* p) {
               if (seen) return 0;
               seen = true;
               // The positions follow the select list above. The threshold, column 7, is the one
               // value read as a float; the sizes and overheads are integers.
               int r = text(p, 1, found.amtTypeName, sizeof found.amtTypeName);
               if (r == 0) r = integer(p, 2, &found.amtBlockSize);
               if (r == 0) r = integer(p, 3, &found.amtDirOverh);
               if (r == 0) r = integer(p, 4, &found.amtFileOverh);
               if (r == 0) r = integer(p, 5, &found.amtMaxSize);
               if (r == 0) r = integer(p, 6, &found.amtSplitSize);
               if (r == 0) r = real(p, 7, &found.amtThreshold);
               return r;
             });
  if (rc != 0) return rc;
  if (!seen) return AM_TYPE_NONE;
  *type = found;
  return 0;
}

// Adds a row on each call without looking for an equal one. The time comes from the server's
// clock, while the process id is that of the calling process and is needed by amActionDelete to
// find the row again.
int amActionAdd(DBPROCESS* db, int id, const char* unit, const char* code) {
  if (int rc = checkInit()) return rc;
  return execute(db, "insert into " + table(localAm.laMedActionsTable) +
                         " (media_request_id, media_unit_name, action, time, process_id) values (" +
                         std::to_string(id) + ", " + (unit ? quote(unit) : std::string("null")) +
                         ", " + quote(code) + ", getdate(), " + std::to_string(getpid()) + ")");
}

// Has to run in the process that added the action. All matching rows go at once: after two adds
// with the same request, unit and code, one delete removes both. No match still gives 0.
int amActionDelete(DBPROCESS* db, int id, const char* unit, const char* code) {
  if (int rc = checkInit()) return rc;
  return execute(db,
                 "delete from " + table(localAm.laMedActionsTable) + actionWhere(id, unit, code));
}

// Looks up the description of a status code for one table name. The buffer must hold at least 256
// bytes, because the full local array is copied even when the description is short.
int amStatusStr(DBPROCESS* db, char* buffer, const char* tableName, char status) {
  if (int rc = checkInit()) return rc;
  bool seen = false;
  char text[256] = "";
  int rc = select(db,
                  "select description from " + table(localAm.laStatusTable) +
                      " where table_name = " + quote(tableName) + " and status = " + quote(status),
                  [&](DBPROCESS* p) {
                    if (seen) return 0;
                    seen = true;
                    return wemble::text(p, 1, text, sizeof text);
                  });
  if (rc != 0) return rc;
  // Unlike the lookups that return a NONE value, a missing status text is an error with a message
  // naming the table, the code and where the text was sought.
  if (!seen) {
    amFormatMessage(-19, tableName, status, localAm.laDatabase, localAm.laStatusTable);
    return -19;
  }
  memcpy(buffer, text, sizeof text);
  return 0;
}

// Returns the first device of the media type in name order. Being online or in use does not affect
// the choice: with devices A and B of one type, A is returned even while it is busy, so the caller
// has to check the flags.
int amDeviceGet(int mode, AM_DEVICE* device, DBPROCESS* db, const char* mediaType) {
  if (int rc = checkInit()) return rc;
  if (mode != AM_DG_TYPE) {
    amFormatMessage(-5, mode);
    return -5;
  }
  AM_DEVICE found = {};
  bool seen = false;
  int rc = select(db,
                  "select device_name, device_driver, device_info, media_type, read_speed, "
                  "write_speed, online, in_use, "
                  "process_id, process_name, media_request_id, media_unit_name, time_stamp from " +
                      table(localAm.laDeviceTable) + " where media_type = " + quote(mediaType) +
                      " order by device_name",
                  [&](DBPROCESS* p) {
                    // The later devices of the type are skipped here; the order by clause is what
                    // makes the first one predictable.
                    if (seen) return 0;
                    seen = true;
                    // The integer reader needs int targets, so the flags and the process id pass
                    // through locals before they go into the record.
                    int online = 0, inUse = 0, pid = 0;
                    int r = text(p, 1, found.amdDeviceName, sizeof found.amdDeviceName);
                    if (r == 0) r = text(p, 2, found.amdDeviceDriver, sizeof found.amdDeviceDriver);
                    if (r == 0) r = text(p, 3, found.amdDeviceInfo, sizeof found.amdDeviceInfo);
                    if (r == 0) r = text(p, 4, found.amdType, sizeof found.amdType);
                    if (r == 0) r = integer(p, 5, &found.amdRSpeed);
                    if (r == 0) r = integer(p, 6, &found.amdWSpeed);
                    if (r == 0) r = integer(p, 7, &online);
                    if (r == 0) r = integer(p, 8, &inUse);
                    if (r == 0) r = integer(p, 9, &pid);
                    if (r == 0) r = text(p, 10, found.amdProcessName, sizeof found.amdProcessName);
                    if (r == 0) r = integer(p, 11, &found.amdMediaRequestId);
                    if (r == 0)
                      r = text(p, 12, found.amdMediaUnitName, sizeof found.amdMediaUnitName);
                    if (r == 0) r = when(p, 13, &found.amdTimeStamp);
                    // Any nonzero column value counts as set, so a stored 2 reads as online. After
                    // a failed read these are still assigned, but the record is then dropped.
                    found.amdOnline = online != 0;
                    found.amdInUse = inUse != 0;
                    found.amdProcessId = pid;
                    return r;
                  });
  if (rc != 0) return rc;
  if (!seen) return AM_DEVICE_NONE;
  *device = found;
  return 0;
}
