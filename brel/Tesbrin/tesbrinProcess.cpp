// Tesbrin's check of the unit's files: each registered file must be in the retrieval
// stage with its registered size; every file is hard-linked into the link directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "am.h"
#include "gelderFile.h"
#include "stageTree.h"
#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

// Walks the unit's rows through successive amFileGet calls, checks and links each file, and hands
// the collected rows to prepMedia only if each one is registered and queued. checkSource may
// change a row's status, so the counting comes after it and sees the new value. A wrong size or a
// failed link lets the walk go on, so that one run reports all such files, while a database error
// ends it at once. The counters in globals are only added to here and must be zero when process
// starts.
void addToFileStats(char status, const char* unitName) {
  ++globals.gNumFiles;
  if (status == AM_FILE_REGISTERED) {
    ++globals.gNumInRS;
  } else if (status == AM_FILE_UNAVAILABLE || status == AM_FILE_ABSENT) {
    ++globals.gNumNeedReRetrieving;
  } else if (status != AM_FILE_DONE) {
    ++globals.gNumBadStatus;
  }
  if (unitName[0]) ++globals.gNumQueued;
}

void printFileStats(const char* label) {
  formatMessage(3, label, globals.gNumFiles, globals.gNumInRS, globals.gNumQueued,
                globals.gNumNeedReRetrieving, globals.gNumBadStatus);
  printMessage(msg, MSG_LOG | MSG_VERBOSE);
}

// A registered file that is missing or of another size becomes unavailable.
int checkSource(AM_FILE* row, const char* source) {
  struct stat st;
  errno = 0;
  if (file(source, &st) || file_link(source, &st)) {
    if (st.st_size == row->amfFileSize) return 0;
    formatMessage(-12, row->amfFileSize, static_cast<int>(st.st_size), row->amfFileId);
  } else {
    formatMessage(MSG_SYSTEM_ERROR, source);
  }
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  row->amfStatus = AM_FILE_UNAVAILABLE;
  if (amFilePut(row, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
  // A mismatch still returns 0 once the new status is stored; the unit is held back later, when
  // process compares the counters.
  return 0;
}

int reportStatus(const AM_FILE& row) {
  char text[256] = "";
  if (amStatusStr(globals.gDbProc1, text, "media_files", row.amfStatus) != 0) {
    return reportLibraryError(-1, amMsg);
  }
  formatMessage(-2, row.amfFileId, text);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

int process() {
  std::string link = std::string(globals.gRetrievalStagePath) + "/" + globals.gMDSDirectory;
  // The first run finds no link directory yet: the links make it.
  if (stageEmpty(link.c_str(), nullptr, true) != 0) {
    formatMessage(MSG_SYSTEM_ERROR, link.c_str());
    formatMessage(-9, link.c_str());
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -9;
  }
  std::vector<AM_FILE> files;
  files.reserve(1000);
  bool linkFailed = false;
  AM_FILE row = {};
  int rc = amFileGet(AM_FG_MEDIA_UNIT, &row, globals.gDbProc1, &globals.gMediaUnit);
  while (rc == 0) {
    char source[3 * MP_PATH_SIZE];
    snprintf(source, sizeof source, "%s/%d.%s/%s", globals.gRetrievalStagePath, globals.gMediaId,
             globals.gMedia.ammMediaRequestName, row.amfFilename);
    int step = 0;
    if (row.amfStatus == AM_FILE_REGISTERED) {
      // strchr also matches the terminating NUL, so a row whose status is a zero byte is reported
      // as well.
      step = checkSource(&row, source);
    } else if (strchr("DEU ", row.amfStatus)) {
      step = reportStatus(row);
    }
    if (step != 0) return step;
    char destination[3 * MP_PATH_SIZE];
    snprintf(destination, sizeof destination, "%s/%s", link.c_str(), row.amfFilename);
    errno = 0;
    // A row's name leading out of the link directory is never linked.
    if (!staysBelow(row.amfFilename) || file_link_mk(source, destination, 0777) != 0) {
      // A name refused by staysBelow leaves errno at the 0 set above, and EINVAL gives the system
      // message an error to show.
      if (errno == 0) errno = EINVAL;
      formatMessage(MSG_SYSTEM_ERROR, row.amfFilename);
      formatMessage(-14, row.amfFilename);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      linkFailed = true;
    }
    files.push_back(row);
    addToFileStats(row.amfStatus, row.amfMediaUnitName);
    rc = amFileGet(AM_FG_NEXT, &row, globals.gDbProc1);
  }
  // AM_FILE_NONE also ends a normal walk, so only the empty vector tells a unit without files from
  // a finished one.
  if (files.empty() && rc == AM_FILE_NONE) {
    formatMessage(-18, globals.gMediaId, globals.gMediaUnitName);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -18;
  }
  if (rc != AM_FILE_NONE) return reportLibraryError(-1, amMsg);
  if (linkFailed) return -14;
  printFileStats("Start");
  // With two queued files, one of the wrong size, gNumFiles and gNumQueued are 2 but gNumInRS is
  // 1, so the result is 16 and no script runs.
  if (globals.gNumQueued == globals.gNumFiles && globals.gNumFiles == globals.gNumInRS) {
    return prepMedia(files);
  }
  formatMessage(16);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 16;
}
