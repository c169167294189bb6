// Olgrane's initialisation and the end of its run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ad.h"
#include "am.h"
#include "dbMessage.h"
#include "olgrane.h"
#include "toolGlobals.h"

namespace {

// Builds the stage path from the request's type, number and name: request 42 of type USER named
// pkg42, with the user stage /work/user, gives /work/user/42.pkg42. A type other than ARCH or USER
// returns -3 with no message.
int getStage() {
  AM_MEDIA media = {};
  int rc = amGet(AM_MG_MEDIA_REQUEST_ID, &media, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_MEDIA_NONE) {
    formatMessage(-11, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -11;
  }
  if (rc != 0) return reportLibraryError(-3, amMsg);
  char* arch = nullptr;
  char* user = nullptr;
  if (amDataStageGet(&arch, &user, nullptr) != 0) return reportLibraryError(-3, amMsg);
  const char* stage = nullptr;
  if (strcmp(media.ammMediaRequestType, "ARCH") == 0) stage = arch;
  if (strcmp(media.ammMediaRequestType, "USER") == 0) stage = user;
  if (!stage) return -3;
  snprintf(globals.gDataStage, sizeof globals.gDataStage, "%s/%d.%s", stage,
           media.ammMediaRequestId, media.ammMediaRequestName);
  return 0;
}

}  // namespace

int miInit() {
  int rc = openRunLog();
  if (rc != 0) return rc;
  if (ad_init() != 0) return reportLibraryError(-2, ad_msg);
  printMessage(ad_msg, MSG_LOG | MSG_VERBOSE);
  // The application names carry the database name, which the media archive
  // library's configuration gives.
  if (amInit() != 0) return reportLibraryError(-3, amMsg);
  printMessage(amMsg, MSG_LOG | MSG_VERBOSE);
  char own[APP_NAME_SIZE];
  char whole[APP_NAME_SIZE];
  bool single = globals.gFileName[0] != '\0';
  rc = composeDbAppName("mi", "", whole);
  if (rc == 0 && single) rc = composeDbAppName("mif", globals.gFileName, own);
  if (rc != 0) return rc;
  // For request 42 the pattern is mif42-%; the dash keeps the single-file runs of request 421 from
  // matching.
  std::string singles = "mif" + std::to_string(globals.gMediaId) + "-%";
  std::string queueing = "mq" + std::to_string(globals.gMediaId);
  if (single) {
    // A single-file run gives way to a run on the same file or on the whole request, but not to
    // one on another file.
    UNIQUE_CHECK checks[] = {{own, 1}, {whole, 0}};
    rc = connectTool(own, checks, 2, false);
  } else {
    UNIQUE_CHECK checks[] = {{whole, 1}, {singles.c_str(), 0}, {queueing.c_str(), 0}};
    rc = connectTool(whole, checks, 3, false);
  }
  if (rc != 0) return rc;
  rc = getStage();
  if (rc != 0) return rc;
  globals.gScript = static_cast<char*>(calloc(MI_PATH_SIZE, 1));
  if (!globals.gScript) {
    formatMessage(-8);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -8;
  }
  if (amIngestGet(globals.gScript) != 0) return reportLibraryError(-3, amMsg);
  // Recorded last, so a run that fails earlier in the initialisation leaves no action row behind.
  return recordAction(globals.gMediaId, nullptr, globals.gRollback ? "IR" : "I");
}

// Returns cleanup's status, which main puts before the run's own when it is not 0. The script
// buffer allocated in miInit is released here and its pointer cleared.
int miCleanup() {
  ad_close();
  int status = cleanup();
  free(globals.gScript);
  globals.gScript = nullptr;
  formatMessage(10);
  printMessage(msg, MSG_LOG | MSG_VERBOSE);
  return status;
}
