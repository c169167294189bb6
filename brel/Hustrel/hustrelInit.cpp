// Hustrel's initialisation: the log (the unit is in its name), the connection, the
// request, the unit, its booking and the stages, then the action row.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "gelderFile.h"
#include "hustrel.h"
#include "toolGlobals.h"

namespace {

// Prints the message just formatted and hands the status back, so a caller can report and return
// in one statement.
int report(int status) {
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return status;
}

// Tells a request that does not exist (-10) from a failed lookup (-1). It fills gMedia, whose
// request type dataStagesInit reads later.
int mediaInit() {
  int rc = amGet(AM_MG_MEDIA_REQUEST_ID, &globals.gMedia, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_MEDIA_NONE) {
    formatMessage(-10, globals.gMediaId);
    return report(-10);
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  return 0;
}

// The unit, in the status the run needs: written, or cleaned up for a rollback.
int mediaUnitInit() {
  int rc = amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &globals.gMediaUnit, globals.gDbProc1,
                     globals.gMediaId, globals.gMediaUnitName);
  if (rc == AM_UNIT_NONE) {
    formatMessage(-11, globals.gMediaId, globals.gMediaUnitName);
    return report(-11);
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  // A clean-up starts only from a written unit. A rollback accepts either of the two cleaned
  // states.
  char status = globals.gMediaUnit.amuStatus;
  bool ok = globals.gRollback ? (status == AM_UNIT_CLEANED_SOURCE || status == AM_UNIT_CLEANED)
                              : status == AM_UNIT_WRITTEN;
  if (ok) return 0;
  // The message shows the status as text from the database. If that lookup fails, -1 is returned
  // in place of -14.
  char text[256] = "";
  if (amStatusStr(globals.gDbProc1, text, "media_units", status) != 0) {
    return reportLibraryError(-1, amMsg);
  }
  formatMessage(-14, text);
  return report(-14);
}

int checkRegistered() {
  AM_MSTAGE booking = {};
  int rc = amMSGet(AM_SG_REQUEST_ID_NAME, &booking, globals.gDbProc1, globals.gMediaId,
                   globals.gMediaUnitName);
  // A missing booking is reported but does not stop the run. gMDSDirectory then keeps the value it
  // had.
  if (rc == AM_STAGE_NONE) {
    formatMessage(8, globals.gMediaId, globals.gMediaUnitName);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return 0;
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  snprintf(globals.gMDSDirectory, sizeof globals.gMDSDirectory, "%s", booking.amsDirectory);
  return 0;
}

// A stage that is not a directory: message -3 and, when the system said why, its
// report.
bool checkStage(const char* path, const char* what) {
  struct stat st;
  // file_dir can fail without a system error, when the path exists but is no directory. An errno
  // left by an earlier call would then be reported as the cause.
  errno = 0;
  if (file_dir(path, &st)) return true;
  int saved = errno;
  formatMessage(-3, globals.gMediaId, what);
  if (saved != 0) {
    // The first formatMessage may have changed errno, so the saved value is restored before the
    // system's text is made from it.
    errno = saved;
    formatMessage(MSG_SYSTEM_ERROR, path);
  }
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return false;
}

int dataStagesInit() {
  int rc = requestDataStages(globals.gMedia.ammMediaRequestType, -3, globals.gDataStage,
                             sizeof globals.gDataStage, globals.gMediaDataStage,
                             sizeof globals.gMediaDataStage);
  if (rc != 0) return rc;
  // The result is kept and not returned at once, so that when both stages are bad, one run reports
  // both.
  bool retrieval = checkStage(globals.gDataStage, "file_dir() failed for path");
  if (!checkStage(globals.gMediaDataStage, "file_dir() failed for media data stage path")) {
    return -3;
  }
  return retrieval ? 0 : -3;
}

}  // namespace

// Each step runs only if the ones before it gave 0, and the first failure is returned. The log
// opens first so that later messages can reach it, and the connection must precede the lookups.
// The action is recorded last, so a run refused by a check leaves no action row.
int mcInit() {
  int rc = openRunLog(globals.gMediaUnitName);
  if (rc != 0) return rc;
  char application[APP_NAME_SIZE];
  rc = openUnitConnection("mc", globals.gMediaUnitName, application);
  if (rc == 0) rc = mediaInit();
  if (rc == 0) rc = mediaUnitInit();
  // The booking is looked up only for a clean-up; a rollback leaves gMDSDirectory alone.
  if (rc == 0 && !globals.gRollback) rc = checkRegistered();
  if (rc == 0) rc = dataStagesInit();
  if (rc == 0)
    rc = recordAction(globals.gMediaId, globals.gMediaUnitName, globals.gRollback ? "CR" : "C");
  return rc;
}
