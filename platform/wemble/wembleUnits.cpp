// Media units. A selection is read whole and served from memory, so the caller may
// write or delete rows on the same connection between AM_UG_NEXT calls.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "am.h"
#include "wembleSql.h"

using namespace wemble;

namespace {

// The current unit selection (process-wide, one at a time).
std::vector<AM_UNIT> selection;
// Index of the unit that serve hands out next.
size_t next = 0;

// readUnit reads these by position 1 to 7 and the insert in amUnitPut uses the same order.
const char* const UNIT_COLUMNS =
    "media_request_id, media_unit_name, status, copies_written, date_completed, total_size, "
    "uncomp_size";

int readUnit(DBPROCESS* db, AM_UNIT* u) {
  int rc = integer(db, 1, &u->amuMediaRequestId);
  if (rc == 0) rc = text(db, 2, u->amuMediaUnitName, sizeof u->amuMediaUnitName);
  if (rc == 0) rc = code(db, 3, &u->amuStatus);
  if (rc == 0) rc = integer(db, 4, &u->amuCopiesWritten);
  if (rc == 0) rc = when(db, 5, &u->amuDateCompleted);
  if (rc == 0) rc = integer(db, 6, &u->amuTotalSize);
  if (rc == 0) rc = integer(db, 7, &u->amuUncompSize);
  return rc;
}

// Replaces the selection and starts again at its first row. The order is that of text, so V10
// comes before V9; lastUnit therefore compares numbers and does not take the last row.
int load(DBPROCESS* db, const std::string& where) {
  selection.clear();
  next = 0;
  return select(db,
                std::string("select ") + UNIT_COLUMNS + " from " + table(localAm.laMedUnitsTable) +
                    " where " + where + " order by media_unit_name",
                [](DBPROCESS* p) {
                  AM_UNIT u = {};
                  int rc = readUnit(p, &u);
                  if (rc == 0) selection.push_back(u);
                  return rc;
                });
}

// At the end the index stays put, so repeated calls keep returning AM_UNIT_NONE.
int serve(AM_UNIT* unit) {
  if (next >= selection.size()) return AM_UNIT_NONE;
  *unit = selection[next++];
  return 0;
}

// The number in name under format reduced to "<prefix>%d<suffix>". 0, 1 when the
// name does not read, -1 when the format has no usable integer conversion.
int unitNumber(const char* format, const char* name, long* number) {
  // Whatever stands between the percent sign and the d, such as a width, is dropped. Format
  // VOL%03d.A gives prefix VOL and suffix .A, so VOL012.A leaves the digits 012 and yields 12.
  const char* percent = strchr(format, '%');
  const char* d = percent ? strchr(percent, 'd') : nullptr;
  if (!d) return -1;
  std::string prefix(format, percent);
  std::string suffix(d + 1);
  // Only the one conversion is allowed; the rest must be literal text.
  if (prefix.find('%') != std::string::npos || suffix.find('%') != std::string::npos) return -1;
  size_t length = strlen(name);
  // The length is tested first so that prefix and suffix cannot overlap and the suffix comparison
  // stays inside the name. With format AB%dB the name AB has 2 characters against the 3 needed and
  // is rejected.
  if (length < prefix.size() + suffix.size() || strncmp(name, prefix.c_str(), prefix.size()) != 0 ||
      strcmp(name + length - suffix.size(), suffix.c_str()) != 0) {
    return 1;
  }
  std::string digits(name + prefix.size(), length - prefix.size() - suffix.size());
  if (digits.empty()) return 1;
  char* end = nullptr;
  errno = 0;
  // Base 10 is given explicitly so that padding zeros do not make the number octal.
  long value = strtol(digits.c_str(), &end, 10);
  // Rejects trailing characters and numbers beyond int, the type that %d prints.
  if (*end != '\0' || errno == ERANGE || value > INT_MAX) return 1;
  *number = value;
  return 0;
}

// Finds the unit with the highest number in its name, using the shared selection as working space,
// so any walk in progress ends. The format is examined per unit: a request without units gives
// AM_UNIT_NONE whatever the format.
int lastUnit(DBPROCESS* db, int id, const char* format, AM_UNIT* unit) {
  int rc = load(db, "media_request_id = " + std::to_string(id));
  if (rc != 0) return rc;
  const AM_UNIT* best = nullptr;
  // The lowest long lets the first readable number win. On equal numbers, such as 7 and 007, the
  // earlier row is kept.
  long bestNumber = LONG_MIN;
  for (const AM_UNIT& u : selection) {
    long number = 0;
    int read = unitNumber(format ? format : "", u.amuMediaUnitName, &number);
    if (read < 0) {
      amFormatMessage(-9, format ? format : "");
      return -9;
    }
    // A unit named otherwise (another tool's) cannot collide with the numbered names.
    if (read > 0) continue;
    if (number > bestNumber) {
      bestNumber = number;
      best = &u;
    }
  }
  if (!best) return AM_UNIT_NONE;
  // Copied before the clear because best points into the selection. The clear makes a following
  // AM_UG_NEXT return AM_UNIT_NONE, so the working rows are not served.
  AM_UNIT found = *best;
  selection.clear();
  next = 0;
  *unit = found;
  return 0;
}

}  // namespace

// The selecting modes load rows and serve the first; AM_UG_NEXT serves the rest. The arguments
// after db depend on the mode and must match it exactly.
int amUnitGet(int mode, AM_UNIT* unit, DBPROCESS* db, ...) {
  if (int rc = checkInit()) return rc;
  va_list args;
  va_start(args, db);
  int rc = 0;
  switch (mode) {
    case AM_UG_MEDIA_REQUEST_ID: {
      int id = va_arg(args, int);
      rc = load(db, "media_request_id = " + std::to_string(id));
      break;
    }
    case AM_UG_MEDIA_REQUEST_ID_NAME: {
      int id = va_arg(args, int);
      const char* name = va_arg(args, const char*);
      rc = load(
          db, "media_request_id = " + std::to_string(id) + " and media_unit_name = " + quote(name));
      break;
    }
    case AM_UG_MEDIA_REQUEST_ID_LAST: {
      int id = va_arg(args, int);
      const char* format = va_arg(args, const char*);
      // This path returns directly, past the shared va_end below.
      va_end(args);
      return lastUnit(db, id, format, unit);
    }
    case AM_UG_STATUS_AFTER_NAME: {
      int id = va_arg(args, int);
      // A char passed through variable arguments arrives as an int and has to be fetched as one.
      char status = static_cast<char>(va_arg(args, int));
      const char* after = va_arg(args, const char*);
      // The comparison is strict, so the unit named by after is left out. Passing the last name
      // handled continues behind it.
      rc = load(db, "media_request_id = " + std::to_string(id) + " and status = " + quote(status) +
                        " and media_unit_name > " + quote(after ? after : ""));
      break;
    }
    // Without an earlier selection the vector is empty and the result is AM_UNIT_NONE; files
    // report -6 in that case.
    case AM_UG_NEXT:
      break;
    default:
      va_end(args);
      amFormatMessage(-22, mode);
      return -22;
  }
  va_end(args);
  if (rc != 0) return rc;
  return serve(unit);
}

// Updates the row with this request id and unit name, or inserts it when the update matched none.
// Rows already loaded are not refreshed, so AM_UG_NEXT may still serve the older values.
int amUnitPut(AM_UNIT* u, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  std::string key = " where media_request_id = " + std::to_string(u->amuMediaRequestId) +
                    " and media_unit_name = " + quote(u->amuMediaUnitName);
  int changed = 0;
  int rc =
      execute(db,
              "update " + table(localAm.laMedUnitsTable) + " set status = " + quote(u->amuStatus) +
                  ", copies_written = " + std::to_string(u->amuCopiesWritten) +
                  ", date_completed = " + time(u->amuDateCompleted) +
                  ", total_size = " + std::to_string(u->amuTotalSize) +
                  ", uncomp_size = " + std::to_string(u->amuUncompSize) + key,
              &changed);
  if (rc != 0 || changed > 0) return rc;
  return execute(db, "insert into " + table(localAm.laMedUnitsTable) + " (" + UNIT_COLUMNS +
                         ") values (" + std::to_string(u->amuMediaRequestId) + ", " +
                         quote(u->amuMediaUnitName) + ", " + quote(u->amuStatus) + ", " +
                         std::to_string(u->amuCopiesWritten) + ", " + time(u->amuDateCompleted) +
                         ", " + std::to_string(u->amuTotalSize) + ", " +
                         std::to_string(u->amuUncompSize) + ")");
}

// Removes only the unit's row. Files carrying the unit name keep it until amFileUpdate with
// AM_FU_MEDIA_Q_ROLLBACK releases them.
int amUnitDelete(AM_UNIT* u, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  return execute(db, "delete from " + table(localAm.laMedUnitsTable) +
                         " where media_request_id = " + std::to_string(u->amuMediaRequestId) +
                         " and media_unit_name = " + quote(u->amuMediaUnitName));
}
