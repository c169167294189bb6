// Tesbrin's roll-back: the unit's MDS directories emptied, the booking released and
// the unit queued again.
#include <cstdio>
#include <string>

#include "am.h"
#include "stageTree.h"
#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

// Names an emptying removes: all but those beginning with '.' and a character
// other than a letter, a digit or a comma.
bool removable(const char* name) {
  if (name[0] != '.') return true;
  char c = name[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',';
}

int emptyBelow(const char* stage) {
  std::string path = std::string(stage) + "/" + globals.gMDSDirectory;
  if (stageEmpty(path.c_str(), removable, true) == 0) return 0;
  formatMessage(-9, path.c_str());
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -9;
}

}  // namespace

int rollback() {
  if (!isStageComponent(globals.gMDSDirectory)) {
    // A booking naming anything but one directory below the stages is not emptied.
    formatMessage(-9, globals.gMDSDirectory);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -9;
  }
  int rc = emptyBelow(globals.gMediaStagePath);
  if (rc != 0) return rc;
  formatMessage(10, globals.gMediaUnitName, globals.gMediaId);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  rc = emptyBelow(globals.gRetrievalStagePath);
  if (rc != 0) return rc;
  if (amMSClear(&globals.gMediaStage, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
  globals.gMediaUnit.amuStatus = AM_UNIT_QUEUED;
  if (amUnitPut(&globals.gMediaUnit, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
  formatMessage(9, globals.gMediaUnitName, globals.gMediaId);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}
