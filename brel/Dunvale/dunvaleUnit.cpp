// The package's unit record: an earlier unit of the package is removed with its file
// rows before the new one is made.
#include <cstdio>
#include <cstdlib>

#include "am.h"
#include "dunvale.h"
#include "gelderEptr.h"
#include "ownedEptr.h"
#include "unitFileRows.h"

namespace {

int memoryFailure() {
  pq_format_message(-5);
  pq_print_message(0);
  return -5;
}

}  // namespace

int unitDelete(AM_UNIT* unit) {
  OwnedEptr rows;
  const UnitFileRows read = readUnitFileRows(globals.g_dbproc1, unit, 30, rows);
  if (read == UnitFileRows::NO_MEMORY) return memoryFailure();
  if (read == UnitFileRows::LIBRARY_ERROR) return pq_library_error(-2, amMsg);
  for (int i = 0; i < rows.list->e_used; ++i) {
    if (amFileDelete(static_cast<AM_FILE*>(rows.list->e_pointer[i]), globals.g_dbproc1) != 0) {
      return pq_library_error(-2, amMsg);
    }
  }
  // A unit row that is not there is no failure: the delete simply finds nothing.
  if (amUnitDelete(unit, globals.g_dbproc1) != 0) return pq_library_error(-2, amMsg);
  return 0;
}

int createUnit(const char* pkgId, AM_UNIT* unit) {
  AM_UNIT found = {};
  int rc =
      amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &found, globals.g_dbproc1, globals.g_media_id, pkgId);
  if (rc == 0) {
    if (unitDelete(&found) != 0) return -2;
  } else if (rc != AM_UNIT_NONE) {
    return pq_library_error(-2, amMsg);
  }
  *unit = AM_UNIT{};
  snprintf(unit->amuMediaUnitName, sizeof unit->amuMediaUnitName, "%s", pkgId);
  unit->amuMediaRequestId = globals.g_media_id;
  unit->amuStatus = AM_UNIT_BUILDING;
  return 0;
}
