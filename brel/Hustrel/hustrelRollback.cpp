// Hustrel's roll-back: the database side of a clean-up undone in one transaction, so
// that the unit can be written again.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "gelderEptr.h"
#include "ownedEptr.h"
#include "unitFileRows.h"
#include "gelderFile.h"
#include "hustrel.h"
#include "toolGlobals.h"

namespace {

int amFileCompare(const void* a, const void* b) {
  return strcmp(static_cast<const AM_FILE*>(a)->amfFilename,
                static_cast<const AM_FILE*>(b)->amfFilename);
}

int memoryFailure() {
  formatMessage(-9);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -9;
}

// Prints message -1 with the library's text; false.
bool writeFailed() {
  // Printed here at once, so rollback() only has to end the transaction and return -1.
  formatMessage(-1);
  msg_append(msg, amMsg);
  msg_clear(amMsg);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return false;
}

// Sets each row by what is in the stage now: a file still there becomes registered, a missing one
// unavailable. Stops at the first failed write and returns false.
bool writeRows(EPTR* files) {
  for (int i = 0; i < files->e_used; ++i) {
    AM_FILE* row = static_cast<AM_FILE*>(files->e_pointer[i]);
    char path[3 * MC_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%d.%s/%s", globals.gDataStage, globals.gMediaId,
             globals.gMedia.ammMediaRequestName, row->amfFilename);
    row->amfStatus = file(path, nullptr) ? AM_FILE_REGISTERED : AM_FILE_UNAVAILABLE;
    if (amFilePut(row, globals.gDbProc1) != 0) return writeFailed();
  }
  return true;
}

bool writeUnitAndRequest() {
  AM_UNIT& unit = globals.gMediaUnit;
  unit.amuStatus = AM_UNIT_QUEUED;
  // Takes back the one copy being undone but never goes below zero: 2 becomes 1, and 0 stays 0.
  if (unit.amuCopiesWritten > 0) --unit.amuCopiesWritten;
  if (amUnitPut(&unit, globals.gDbProc1) != 0) return writeFailed();
  // Only a request that was closed is reopened; with another status its row is not written.
  if (globals.gMedia.ammStatus == AM_REQ_DONE) {
    globals.gMedia.ammStatus = AM_REQ_INCOMPLETE;
    if (amPut(&globals.gMedia, globals.gDbProc1) != 0) return writeFailed();
  }
  return true;
}

}  // namespace

// Rows are read and sorted before the transaction begins, so the early returns leave none open.
// Files removed by the clean-up are not brought back; their rows only record that they are
// missing.
int rollback() {
  formatMessage(5, globals.gMediaUnitName, globals.gMediaId);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  OwnedEptr files;
  const UnitFileRows read = readUnitFileRows(globals.gDbProc1, &globals.gMediaUnit, 1000, files);
  if (read == UnitFileRows::NO_MEMORY) return memoryFailure();
  if (read == UnitFileRows::LIBRARY_ERROR) return reportLibraryError(-1, amMsg);
  eptr_sort(files.list, amFileCompare);
  if (db_simple_query(globals.gDbProc1, "begin transaction") != 0) {
    return reportLibraryError(-4, db_msg);
  }
  // The first failed write skips the rest, the unit and request included, and selects the
  // roll-back, so the tables change together or not at all.
  bool written = writeRows(files.list) && writeUnitAndRequest();
  const char* end = written ? "commit transaction" : "rollback transaction";
  if (db_simple_query(globals.gDbProc1, end) != 0) return reportLibraryError(-4, db_msg);
  // The roll-back itself succeeded here, but the write failure has already been printed and still
  // decides the status.
  if (!written) return -1;
  formatMessage(4, globals.gMediaUnitName, globals.gMediaId);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}
