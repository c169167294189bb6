// Media data stage bookings: one row per booked directory (the directory is unique).
#include <cstdarg>
#include <cstring>
#include <string>

#include "am.h"
#include "wembleSql.h"

using namespace wemble;

namespace {

// Reads the first matching row into found. The seen flag is set before the columns are read, so it
// can be true after a failed read; callers check the status first.
int findBooking(DBPROCESS* db, const std::string& where, AM_MSTAGE* found, bool* seen) {
  *seen = false;
  return select(db,
                "select directory, media_request_id, media_unit_name from " +
                    table(localAm.laMedStagesTable) + " where " + where,
                [&](DBPROCESS* p) {
                  if (*seen) return 0;
                  *seen = true;
                  int rc = text(p, 1, found->amsDirectory, sizeof found->amsDirectory);
                  if (rc == 0) rc = integer(p, 2, &found->amsMediaRequestId);
                  if (rc == 0)
                    rc = text(p, 3, found->amsMediaUnitName, sizeof found->amsMediaUnitName);
                  return rc;
                });
}

// A unit is identified by request id and name together, since the name alone may recur in another
// request.
bool sameUnit(const AM_MSTAGE& a, const AM_MSTAGE& b) {
  return a.amsMediaRequestId == b.amsMediaRequestId &&
         strcmp(a.amsMediaUnitName, b.amsMediaUnitName) == 0;
}

// 0 when the directory is booked by this stage's unit, AM_STAGE_BOOKED by another,
// 1 when free.
int bookingOf(DBPROCESS* db, const AM_MSTAGE* stage, int* rc) {
  AM_MSTAGE found = {};
  bool seen = false;
  *rc = findBooking(db, "directory = " + quote(stage->amsDirectory), &found, &seen);
  // A failed lookup also returns 1, so the caller must look at rc before taking the directory as
  // free.
  if (*rc != 0 || !seen) return 1;
  return sameUnit(found, *stage) ? 0 : AM_STAGE_BOOKED;
}

}  // namespace

// Finds the booking of one unit, given as request id and unit name after db. The stage is
// overwritten only when a booking was found.
int amMSGet(int mode, AM_MSTAGE* stage, DBPROCESS* db, ...) {
  if (int rc = checkInit()) return rc;
  if (mode != AM_SG_REQUEST_ID_NAME) {
    amFormatMessage(-2);
    return -2;
  }
  va_list args;
  va_start(args, db);
  int id = va_arg(args, int);
  const char* unit = va_arg(args, const char*);
  va_end(args);
  AM_MSTAGE found = {};
  bool seen = false;
  int rc = findBooking(
      db, "media_request_id = " + std::to_string(id) + " and media_unit_name = " + quote(unit),
      &found, &seen);
  if (rc != 0) return rc;
  if (!seen) return AM_STAGE_NONE;
  *stage = found;
  return 0;
}

// Booking again for the same unit succeeds without a second row: with a directory held by request
// 7, unit A, a call for 7 and A returns 0, and a call for 8 and A returns AM_STAGE_BOOKED.
int amMSBook(AM_MSTAGE* stage, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  int rc = 0;
  int state = bookingOf(db, stage, &rc);
  if (rc != 0) return rc;
  if (state != 1) {
    if (state == AM_STAGE_BOOKED) amFormatMessage(10);
    return state;
  }
  rc =
      execute(db, "insert into " + table(localAm.laMedStagesTable) +
                      " (directory, media_request_id, media_unit_name) values (" +
                      quote(stage->amsDirectory) + ", " + std::to_string(stage->amsMediaRequestId) +
                      ", " + quote(stage->amsMediaUnitName) + ")");
  if (rc == 0) return 0;
  // Another unit may have booked it in between: the unique directory refused us.
  int again = 0;
  // The insert's failure has already left its message, so that is cleared and replaced by the
  // booked message. In any other case the insert's own status is returned.
  if (bookingOf(db, stage, &again) == AM_STAGE_BOOKED && again == 0) {
    msg_clear(amMsg);
    amFormatMessage(10);
    return AM_STAGE_BOOKED;
  }
  return rc;
}

// All three columns must match, so a unit cannot release a directory booked by another. Such a
// call deletes nothing and still returns 0.
int amMSClear(AM_MSTAGE* stage, DBPROCESS* db) {
  if (int rc = checkInit()) return rc;
  return execute(db, "delete from " + table(localAm.laMedStagesTable) +
                         " where directory = " + quote(stage->amsDirectory) +
                         " and media_request_id = " + std::to_string(stage->amsMediaRequestId) +
                         " and media_unit_name = " + quote(stage->amsMediaUnitName));
}
