// Every file row of a media unit, read whole into a list before the caller works on
// them.
#pragma once

#include <cstdlib>

#include "am.h"
#include "ownedEptr.h"

enum class UnitFileRows { READ, NO_MEMORY, LIBRARY_ERROR };

// The rows as heap copies in rows, made with room for capacity of them. LIBRARY_ERROR
// leaves the library's text pending in amMsg.
inline UnitFileRows readUnitFileRows(DBPROCESS* db, AM_UNIT* unit, int capacity, OwnedEptr& rows) {
  if (eptr_alloc(&rows.list, capacity) != 0) return UnitFileRows::NO_MEMORY;
  AM_FILE row = {};
  int rc = amFileGet(AM_FG_MEDIA_UNIT, &row, db, unit);
  while (rc == 0) {
    AM_FILE* copy = static_cast<AM_FILE*>(std::malloc(sizeof row));
    if (!copy || eptr_insert(&rows.list, copy) != 0) {
      std::free(copy);
      return UnitFileRows::NO_MEMORY;
    }
    *copy = row;
    rc = amFileGet(AM_FG_NEXT, &row, db);
  }
  return rc == AM_FILE_NONE ? UnitFileRows::READ : UnitFileRows::LIBRARY_ERROR;
}
