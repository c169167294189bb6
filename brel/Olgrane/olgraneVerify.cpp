// Verification of the registered files and the roll-back of registrations.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "am.h"
#include "dbMessage.h"
#include "gelderFile.h"
#include "olgrane.h"
#include "toolGlobals.h"

// Sets 'R' rows whose file is gone from top to 'U', which a later ingest run takes up again if the
// file has come back. Rows in the other known states are passed over. A missing file does not make
// the result negative.
int verify(const char* top) {
  AM_FILE row = {};
  int rc = amFileGet(AM_FG_MEDIA_REQUEST_ID, &row, globals.gDbProc1, globals.gMediaId);
  for (; rc == 0; rc = amFileGet(AM_FG_NEXT, &row, globals.gDbProc1)) {
    switch (row.amfStatus) {
      case 'R': {
        char path[2 * MI_PATH_SIZE];
        snprintf(path, sizeof path, "%s/%s", top, row.amfFilename);
        struct stat st;
        // This break leaves the switch, not the loop: the file was found and the next row follows.
        if (file(path, &st) || file_link(path, &st)) break;
        row.amfStatus = 'U';
        if (amFilePut(&row, globals.gDbProc1) != 0) return reportLibraryError(-3, amMsg);
        formatMessage(-9, row.amfFilename, top);
        printMessage(msg, MSG_LOG | MSG_SCREEN);
        break;
      }
      case 'D':
      case 'E':
      case 'U':
      case 'S':
      case ' ':
        break;
      default:
        formatMessage(-6, row.amfStatus, row.amfFilename);
        printMessage(msg, MSG_LOG | MSG_SCREEN);
    }
  }
  // AM_FILE_NONE is the normal end of the loop; any other value is a library error.
  if (rc != AM_FILE_NONE) return reportLibraryError(-3, amMsg);
  return 0;
}

namespace {

int removed(const AM_FILE& row) {
  formatMessage(4, row.amfFilename);
  printMessage(msg, MSG_LOG | MSG_VERBOSE);
  return 0;
}

// The pending query is cancelled first; if even that fails, the database error is reported instead
// of the media library's.
int rollbackFailure() {
  if (dbcanquery(globals.gDbProc1) != SUCCEED) return reportLibraryError(-5, db_msg);
  return reportLibraryError(-3, amMsg);
}

int rollbackFile() {
  AM_FILE row = {};
  int rc =
      amFileGet(AM_FG_MEDIA_ID_FNAME, &row, globals.gDbProc1, globals.gMediaId, globals.gFileName);
  if (rc == AM_FILE_NONE) {
    formatMessage(-10, globals.gFileName, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_VERBOSE);
    return -10;
  }
  if (rc != 0 || amFileDelete(&row, globals.gDbProc1) != 0) return reportLibraryError(-3, amMsg);
  return removed(row);
}

}  // namespace

int rollback() {
  formatMessage(3);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  if (globals.gFileName[0]) return rollbackFile();
  AM_FILE row = {};
  // The empty unit name selects the rows in no unit, so queued files stay registered.
  int rc = amFileGet(AM_FG_MEDIA_UNIT_ID, &row, globals.gDbProc1, globals.gMediaId, "");
  while (rc == 0) {
    rc = amFileDelete(&row, globals.gDbProc1);
    if (rc != 0) break;
    removed(row);
    rc = amFileGet(AM_FG_NEXT, &row, globals.gDbProc1);
  }
  return rc == AM_FILE_NONE ? 0 : rollbackFailure();
}
