// Tesbrin's initialisation: its log (named by the unit), the connection, the request
// and unit, the stages, the preparation script and the booking of the MDS directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "gelderConfig.h"
#include "gelderFile.h"
#include "gelderStr.h"
#include "stageTree.h"
#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

// Brings a run to the point where the unit can be prepared or rolled back. mpInit calls the steps
// in a fixed order and stops at the first nonzero status, because later steps use globals that
// earlier ones fill: the connection serves the reads, the request's media type picks the script,
// and the media stage path locates the booked directory. The last step books the directory for a
// preparation or reads the existing booking for a roll-back.
int report(int status) {
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return status;
}

// A system-error report when the system said why, else message -24; status -25.
int notADirectory(const char* path, int saved) {
  // The caller's errno is put back before the message is formatted, in case it has changed since.
  if (saved != 0) {
    errno = saved;
    formatMessage(MSG_SYSTEM_ERROR, path);
  } else {
    formatMessage(-24, path);
  }
  return report(-25);
}

int openDatabase() {
  char application[APP_NAME_SIZE];
  int rc = openUnitConnection("mp", globals.gMediaUnitName, application);
  // Cancels whatever the connection still has pending, so that the first read starts on an idle
  // one.
  if (rc == 0 && dbcanquery(globals.gDbProc1) != SUCCEED) rc = reportLibraryError(-6, db_msg);
  return rc;
}

int readRequestAndUnit() {
  // The request comes first because its media type is the key for the device lookup that follows.
  int rc = amGet(AM_MG_MEDIA_REQUEST_ID, &globals.gMedia, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_MEDIA_NONE) {
    // The table's -19 names a media type, which is not known yet: the request is named.
    snprintf(msg, MSG_SIZE, "Error: No db entry for media ID : %d.", globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -19;
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  AM_DEVICE device = {};
  rc = amDeviceGet(AM_DG_TYPE, &device, globals.gDbProc1, globals.gMedia.ammMediaType);
  if (rc == AM_DEVICE_NONE) {
    formatMessage(-17, globals.gMedia.ammMediaType);
    return report(-17);
  }
  msg_clear(amMsg);
  rc = amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &globals.gMediaUnit, globals.gDbProc1,
                 globals.gMediaId, globals.gMediaUnitName);
  if (rc == AM_UNIT_NONE) {
    formatMessage(-20, globals.gMediaId, globals.gMediaUnitName);
    return report(-20);
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  char status = globals.gMediaUnit.amuStatus;
  // A preparation needs a queued unit and a roll-back a prepared one. Any other status is refused
  // with -3, and its text is looked up just for that message.
  if (status == (globals.gRollback ? AM_UNIT_PREPARED : AM_UNIT_QUEUED)) return 0;
  char text[256] = "";
  if (amStatusStr(globals.gDbProc1, text, "media_units", status) != 0) {
    return reportLibraryError(-1, amMsg);
  }
  formatMessage(-3, text);
  return report(-3);
}

bool checkStage(const char* path, const char* what) {
  struct stat st;
  // Cleared so that a value left by an earlier call is not taken for the reason of this failure.
  // If it is still 0 afterwards, message -5 is used.
  errno = 0;
  if (file_dir(path, &st)) return true;
  if (errno != 0) {
    formatMessage(MSG_SYSTEM_ERROR, path);
  } else {
    formatMessage(-5, globals.gMediaId, what);
  }
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return false;
}

int dataStagesInit() {
  int rc = requestDataStages(globals.gMedia.ammMediaRequestType, -5, globals.gRetrievalStagePath,
                             sizeof globals.gRetrievalStagePath, globals.gMediaStagePath,
                             sizeof globals.gMediaStagePath);
  if (rc != 0) return rc;
  // The result is held back until the second stage is checked too, so one run reports both when
  // both are bad.
  bool retrieval = checkStage(globals.gRetrievalStagePath, "file_dir() failed for path");
  if (!checkStage(globals.gMediaStagePath, "file_dir() failed for media data stage path")) {
    return -5;
  }
  return retrieval ? 0 : -5;
}

// A configuration that is null, empty or "none" is no error: the script's configuration path is
// then left as it was.
int scriptInit() {
  char* script = nullptr;
  char* config = nullptr;
  if (amScript(globals.gMedia.ammMediaType, AM_ST_PREP, &script, &config) != 0) {
    return reportLibraryError(-1, amMsg);
  }
  globals.gScript = script;
  if (!config || !config[0] || strcmp(config, "none") == 0) return 0;
  char root[MP_PATH_SIZE];
  // strroot changes its argument in place, so it gets a copy.
  snprintf(root, sizeof root, "%s", config);
  strroot(root);
  char* path = nullptr;
  if (config_open(root, &path) != 0) {
    formatMessage(-4);
    msg_clear(gc_msg);
    return report(-4);
  }
  // Copied before config_close, so nothing depends on the string once the configuration is closed.
  snprintf(globals.gScriptConfigFPath, sizeof globals.gScriptConfigFPath, "%s", path);
  config_close();
  return 0;
}

// Records action "P", requires the work directory to exist, then books it for the unit. A booking
// the unit already has is accepted if it names the same directory, so a preparation can be run
// again. A unit booked with d1 passes with -d d1 and is refused with -27 for -d d2.
int bookForPreparation() {
  int rc = recordAction(globals.gMediaId, globals.gMediaUnitName, "P");
  if (rc != 0) return rc;
  std::string work = std::string(globals.gMediaStagePath) + "/" + globals.gMDSDirectory;
  struct stat st;
  errno = 0;
  if (!file_dir(work.c_str(), &st)) return notADirectory(work.c_str(), errno);
  AM_MSTAGE booking = {};
  rc = amMSGet(AM_SG_REQUEST_ID_NAME, &booking, globals.gDbProc1, globals.gMediaId,
               globals.gMediaUnitName);
  if (rc == AM_STAGE_NONE) {
    snprintf(booking.amsDirectory, sizeof booking.amsDirectory, "%s", globals.gMDSDirectory);
    booking.amsMediaRequestId = globals.gMediaId;
    snprintf(booking.amsMediaUnitName, sizeof booking.amsMediaUnitName, "%s",
             globals.gMediaUnitName);
    rc = amMSBook(&booking, globals.gDbProc1);
    // The directory is already booked, although this unit has no booking of its own: the operator
    // must choose another name.
    if (rc == AM_STAGE_BOOKED) {
      msg_clear(amMsg);
      formatMessage(-23, globals.gMDSDirectory);
      return report(-23);
    }
    if (rc != 0) return reportLibraryError(-1, amMsg);
    // Set after the booking has succeeded, so the global does not hold a booking that was refused.
    globals.gMediaStage = booking;
    formatMessage(17, globals.gMediaUnitName);
    return report(0);
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  if (strcmp(booking.amsDirectory, globals.gMDSDirectory) != 0) {
    formatMessage(-27, booking.amsDirectory);
    return report(-27);
  }
  globals.gMediaStage = booking;
  formatMessage(14, globals.gMediaUnitName);
  return report(0);
}

// A roll-back has no -d, so its directory is taken from the unit's booking. Here a missing booking
// is an error, while a preparation would create one.
int mpRegister() {
  if (!globals.gRollback) return bookForPreparation();
  int rc = amMSGet(AM_SG_REQUEST_ID_NAME, &globals.gMediaStage, globals.gDbProc1, globals.gMediaId,
                   globals.gMediaUnitName);
  if (rc != 0) {
    return reportLibraryError(-1, amMsg);
  }
  snprintf(globals.gMDSDirectory, sizeof globals.gMDSDirectory, "%s",
           globals.gMediaStage.amsDirectory);
  return recordAction(globals.gMediaId, globals.gMediaUnitName, "PR");
}

}  // namespace

int mpInit() {
  int rc = openRunLog(globals.gMediaUnitName);
  if (rc == 0) rc = openDatabase();
  if (rc == 0) rc = readRequestAndUnit();
  if (rc == 0) rc = dataStagesInit();
  if (rc == 0) rc = scriptInit();
  if (rc == 0) {
    // With directory d1, request 42 and unit U1 the name ends in /d1/MP.42.U1.log.
    std::string scriptLog = std::string(globals.gMediaStagePath) + "/" + globals.gMDSDirectory +
                            "/MP." + std::to_string(globals.gMediaId) + "." +
                            globals.gMediaUnitName + ".log";
    snprintf(globals.gScriptLogFileName, sizeof globals.gScriptLogFileName, "%s",
             scriptLog.c_str());
    rc = mpRegister();
  }
  // Must stay last: a signal stop rolls back only when this is set, and by then the stages and
  // booking are known.
  if (rc == 0) globals.gInitialised = true;
  return rc;
}

int mpCleanup() { return cleanup(); }
