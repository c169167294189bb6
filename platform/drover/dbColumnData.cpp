// Typed reads of the current row's columns.
#include <cstring>

#include "dbMessage.h"
#include "dbWrapper.h"

namespace {

// 0 with the column's data and length; 2 for null; -1 for a column that does not exist.
int columnData(DBPROCESS* dbproc, int column, const char* caller, BYTE** data, DBINT* length) {
  // Checked first, so that dbdata is not asked about a column outside 1 to dbnumcols. The caller's
  // name goes into the message to show which read failed.
  if (!dbproc || column < 1 || column > dbnumcols(dbproc)) {
    db_format_message(-1, column, caller);
    return -1;
  }
  *data = dbdata(dbproc, column);
  *length = dbdatlen(dbproc, column);
  // A value without data is reported as null, apart from the failure status, so the readers can
  // give it a default.
  return *data == nullptr ? 2 : 0;
}

// Shared body of the numeric reads. T must be the C type that matches the DB-Library type passed
// in type, since dbconvert writes its bytes straight into it.
template <typename T>
int convertColumn(DBPROCESS* dbproc, int column, const char* caller, int type, T* value) {
  BYTE* data = nullptr;
  DBINT length = 0;
  int rc = columnData(dbproc, column, caller, &data, &length);
  if (rc != 0) {
    if (rc == 2) *value = 0;
    return rc;
  }
  // Converted into a local first, so a failed conversion leaves *value as it was.
  T converted = 0;
  if (dbconvert(dbproc, dbcoltype(dbproc, column), data, length, type,
                reinterpret_cast<BYTE*>(&converted), sizeof converted) < 0) {
    db_format_message(-1, column, caller);
    return -1;
  }
  *value = converted;
  return 0;
}

}  // namespace

// Copies a column as terminated text, cut to fit: with size 5, "abcdefg" becomes "abcd". A
// conversion from another type fails with -1 when dbconvert reports an error.
int db_stringdata(DBPROCESS* dbproc, int column, char* buffer, int size) {
  if (size < 1) return -1;
  // Emptied before any check of the column, so the buffer is valid text for null and for a missing
  // column too.
  buffer[0] = '\0';
  BYTE* data = nullptr;
  DBINT length = 0;
  int rc = columnData(dbproc, column, "db_stringdata", &data, &length);
  if (rc != 0) return rc;
  int type = dbcoltype(dbproc, column);
  DBINT n;
  if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT) {
    // Character data carries no terminator, so the copy goes by length and keeps one byte free for
    // it.
    n = length < size - 1 ? length : size - 1;
    memcpy(buffer, data, n);
  } else {
    n = dbconvert(dbproc, type, data, length, SYBCHAR, reinterpret_cast<BYTE*>(buffer), size - 1);
    if (n < 0) {
      db_format_message(-1, column, "db_stringdata");
      return -1;
    }
  }
  buffer[n] = '\0';
  // Servers pad char columns; the records hold the text without its blanks.
  while (n > 0 && buffer[n - 1] == ' ') buffer[--n] = '\0';
  return 0;
}

int db_intdata(DBPROCESS* dbproc, int column, int* value) {
  DBINT v = 0;
  int rc = convertColumn(dbproc, column, "db_intdata", SYBINT4, &v);
  // On -1 the caller's variable keeps its old value; the other numeric reads do likewise.
  if (rc == 0 || rc == 2) *value = v;
  return rc;
}

int db_floatdata(DBPROCESS* dbproc, int column, float* value) {
  DBFLT8 v = 0;
  int rc = convertColumn(dbproc, column, "db_floatdata", SYBFLT8, &v);
  // Read as 8 bytes and then narrowed, so the result has float precision.
  if (rc == 0 || rc == 2) *value = static_cast<float>(v);
  return rc;
}

int db_doubledata(DBPROCESS* dbproc, int column, double* value) {
  DBFLT8 v = 0;
  int rc = convertColumn(dbproc, column, "db_doubledata", SYBFLT8, &v);
  if (rc == 0 || rc == 2) *value = v;
  return rc;
}

int db_timedata(DBPROCESS* dbproc, int column, time_t* value) {
  BYTE* data = nullptr;
  DBINT length = 0;
  int rc = columnData(dbproc, column, "db_timedata", &data, &length);
  if (rc != 0) {
    // Null becomes 0, which db_time_literal writes back as null.
    if (rc == 2) *value = 0;
    return rc;
  }
  DBDATETIME when;
  if (dbconvert(dbproc, dbcoltype(dbproc, column), data, length, SYBDATETIME,
                reinterpret_cast<BYTE*>(&when), sizeof when) < 0) {
    db_format_message(-1, column, "db_timedata");
    return -1;
  }
  DBDATEREC parts;
  if (dbdatecrack(dbproc, &parts, &when) != SUCCEED) {
    db_format_message(-1, column, "db_timedata");
    return -1;
  }
  struct tm local = {};
  // struct tm counts years from 1900, so 2024 is stored as 124. datemonth goes in unchanged
  // because both sides count months from 0.
  local.tm_year = parts.dateyear - 1900;
  local.tm_mon = parts.datemonth;
  local.tm_mday = parts.datedmonth;
  local.tm_hour = parts.datehour;
  local.tm_min = parts.dateminute;
  local.tm_sec = parts.datesecond;
  // -1 lets mktime work out whether daylight saving applied on that date; 0 would shift summer
  // times by an hour where it is observed. Milliseconds are dropped.
  local.tm_isdst = -1;
  *value = mktime(&local);
  return 0;
}
