// Hustrel's clean-up of a written unit: the MDS directories, the unit's files in
// the retrieval stage, then the unit, the request and the booking.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "am.h"
#include "dbMessage.h"
#include "gelderEptr.h"
#include "ownedEptr.h"
#include "unitFileRows.h"
#include "gelderStr.h"
#include "hustrel.h"
#include "stageTree.h"
#include "toolGlobals.h"

namespace {

constexpr int DIR_TEXT_SIZE = 4096;

// The list hands over the elements themselves, not pointers to its slots as qsort would, so one
// cast is enough.
int amFileCompare(const void* a, const void* b) {
  return strcmp(static_cast<const AM_FILE*>(a)->amfFilename,
                static_cast<const AM_FILE*>(b)->amfFilename);
}

int pathCompare(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// Relies on errno: a caller clears it before its attempt, so that zero means no system call failed
// and the fallback message is used instead.
void systemReport(const char* object, int fallback) {
  if (errno != 0) {
    formatMessage(MSG_SYSTEM_ERROR, object);
  } else {
    formatMessage(fallback, object);
  }
  printMessage(msg, MSG_LOG | MSG_SCREEN);
}

// Names of the work directory that an emptying removes: all but "." and "..", and
// names beginning with "..".
bool workEntry(const char* name) {
  if (name[0] != '.') return true;
  char c = name[1];
  // The two ranges leave out '.', '/', the space, '{' to '~' and the terminating null. So ".a" and
  // ".kept" are removed, while ".", "..", "..kept" and ".~kept" stay.
  return (c >= '!' && c <= '-') || (c >= '0' && c <= 'z');
}

int memoryFailure() {
  formatMessage(-9);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -9;
}

// Collects the directories above a file, once each and in sorted order, for cleanRStage() to
// remove later. For "a/b/f1" it enters "a/b" and then "a". Returns 0, or -9 after printing the
// memory message.
int checkNewDir(const AM_FILE* file, EPTR** dirList) {
  char name[DIR_TEXT_SIZE];
  snprintf(name, sizeof name, "%s", file->amfFilename);
  for (strhead(name); name[0]; strhead(name)) {
    int position = 0;
    // A directory already listed had its parents entered with it, so the walk can stop here.
    // Otherwise position says where the new name keeps the list sorted.
    if (*dirList && eptr_search(*dirList, name, pathCompare, &position) >= 0) return 0;
    char* copy = static_cast<char*>(calloc(DIR_TEXT_SIZE, 1));
    if (!copy) return memoryFailure();
    snprintf(copy, DIR_TEXT_SIZE, "%s", name);
    if (eptr_insert_at(dirList, position, copy) != 0) {
      // The list did not take the copy, so it is still this function's to free.
      free(copy);
      return memoryFailure();
    }
  }
  return 0;
}

int removalFailure(const char* base) {
  formatMessage(-2, base);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -2;
}

// The library's failure (message -1 and its text) ahead of message -2.
int removalLibraryFailure(const char* base) {
  formatMessage(-1);
  msg_append(msg, amMsg);
  msg_clear(amMsg);
  return removalFailure(base);
}

// Empties the booked directory below both stages but leaves the two directories themselves in
// place. A failure in the first does not keep the second from being tried; either one gives -6.
int emptyMdsDirectories() {
  const char* mds = globals.gMDSDirectory;
  if (!isStageComponent(mds)) {
    // The booking names something other than one directory below the stages.
    formatMessage(-6, mds);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -6;
  }
  int status = 0;
  std::string link = std::string(globals.gDataStage) + "/" + mds;
  // Everything goes here and the directory must exist, whereas the work directory below may be
  // missing and keeps the names workEntry() rejects.
  if (stageEmpty(link.c_str(), nullptr, false) != 0) {
    formatMessage(-6, link.c_str());
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    status = -6;
  }
  std::string work = std::string(globals.gMediaDataStage) + "/" + mds;
  if (stageEmpty(work.c_str(), workEntry, true) != 0) {
    formatMessage(MSG_SYSTEM_ERROR, work.c_str());
    formatMessage(-6, work.c_str());
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    status = -6;
  }
  return status;
}

// Removes the unit's files, marks their rows done and then removes the directories this left
// empty. Returns 0, or -2 for whatever kind of failure, with the details printed first.
int cleanRStage() {
  std::string requestDir =
      std::to_string(globals.gMediaId) + "." + globals.gMedia.ammMediaRequestName;
  std::string basePath = std::string(globals.gDataStage) + "/" + requestDir;
  const char* base = basePath.c_str();
  OwnedEptr files, dirs;
  const UnitFileRows read =
      eptr_alloc(&dirs.list, 500) != 0
          ? UnitFileRows::NO_MEMORY
          : readUnitFileRows(globals.gDbProc1, &globals.gMediaUnit, 1000, files);
  if (read == UnitFileRows::NO_MEMORY) {
    formatMessage(-9);
    return removalFailure(base);
  }
  if (read == UnitFileRows::LIBRARY_ERROR) return removalLibraryFailure(base);
  eptr_sort(files.list, amFileCompare);
  bool failed = false;
  for (int i = files.list->e_used - 1; i >= 0; --i) {
    AM_FILE* file = static_cast<AM_FILE*>(files.list->e_pointer[i]);
    char path[3 * MC_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", base, file->amfFilename);
    // Walked from the stage itself: neither the request's name nor the row's may lead
    // out of it.
    std::string rel = requestDir + "/" + file->amfFilename;
    // A name refused by staysBelow() makes no system call, so a stale errno would otherwise be
    // reported in place of message -8.
    errno = 0;
    if (!staysBelow(requestDir.c_str()) || !staysBelow(file->amfFilename)) {
      systemReport(path, -8);
      failed = true;
      continue;
    }
    // A file that is already gone counts as removed, so its row is still marked done and a
    // repeated run can get past it.
    if (stageRemoveFile(globals.gDataStage, rel.c_str()) != 0 && errno != ENOENT) {
      systemReport(path, -8);
      failed = true;
      continue;
    }
    formatMessage(6, file->amfFilename);
    printMessage(msg, MSG_LOG | MSG_VERBOSE);
    // The row changes only once the file is gone. A file that could not be removed keeps its row's
    // status, and the loop goes on to the others.
    file->amfStatus = AM_FILE_DONE;
    if (amFilePut(file, globals.gDbProc1) != 0) {
      return removalLibraryFailure(base);
    }
    if (checkNewDir(file, &dirs.list) != 0) return removalFailure(base);
  }
  // A parent's name is a prefix of its children's and sorts before them, so going backwards
  // removes "a/b" before "a".
  for (int i = dirs.list->e_used - 1; i >= 0; --i) {
    const char* dir = static_cast<const char*>(dirs.list->e_pointer[i]);
    errno = 0;
    std::string rel = requestDir + "/" + dir;
    // A directory that still holds something, such as another unit's files, is left alone. POSIX
    // allows rmdir to report that as either EEXIST or ENOTEMPTY.
    if (stageRemoveDir(globals.gDataStage, rel.c_str()) == 0 || errno == EEXIST ||
        errno == ENOTEMPTY || errno == ENOENT) {
      continue;
    }
    // Kept because the formatting in between may change errno.
    int saved = errno;
    char path[3 * MC_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", base, dir);
    formatMessage(-7, path);
    if (saved != 0) {
      errno = saved;
      formatMessage(MSG_SYSTEM_ERROR, path);
    }
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  // Only files that could not be removed make the step fail; a directory that stays behind is just
  // reported.
  return failed ? removalFailure(base) : 0;
}

// Marks the request done and removes its directory once no file of it is unwritten. Returns 0 also
// when the request has to stay as it is: already closed, of type ARCH, with a source ID, or with
// files still unwritten.
int closeRequest() {
  int rc = amGet(AM_MG_MEDIA_REQUEST_ID, &globals.gMedia, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_MEDIA_NONE) {
    formatMessage(-10, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -10;
  }
  if (rc != 0) return reportLibraryError(-1, amMsg);
  if (globals.gMedia.ammStatus != AM_REQ_INCOMPLETE ||
      strcmp(globals.gMedia.ammMediaRequestType, "ARCH") == 0) {
    return 0;
  }
  AM_FILE unwritten = {};
  rc = amFileGet(AM_FG_UNWRITTEN, &unwritten, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_FILE_NONE) {
    if (globals.gMedia.ammSourceId[0]) return 0;
    if (amFileUpdate(AM_FU_COMPLETE_USER, globals.gDbProc1, globals.gMediaId, nullptr) != 0) {
      return reportLibraryError(-1, amMsg);
    }
    // The request is written as done before its directory is removed, so a failing removal returns
    // -13 with the tables already changed.
    globals.gMedia.ammStatus = AM_REQ_DONE;
    if (amPut(&globals.gMedia, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
    char rel[MC_PATH_SIZE];
    snprintf(rel, sizeof rel, "%d.%s", globals.gMediaId, globals.gMedia.ammMediaRequestName);
    char path[2 * MC_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", globals.gDataStage, rel);
    errno = 0;
    // The request name comes from a row: it may not lead out of the stage.
    if (!staysBelow(rel) || (stageRemoveTree(globals.gDataStage, rel) != 0 && errno != ENOENT)) {
      // With errno at zero systemReport() prints message -7 for a refused name; the return value
      // is -13 either way.
      if (!staysBelow(rel)) errno = 0;
      systemReport(path, -7);
      return -13;
    }
    return 0;
  }
  // The lookup may leave rows pending on the connection, and DB-Library accepts no new command
  // until they are read or cancelled.
  if (dbcancel(globals.gDbProc1) != SUCCEED) return reportLibraryError(-4, db_msg);
  return rc == 0 ? 0 : reportLibraryError(-1, amMsg);
}

// Writes the unit, then the request, and clears the booking last. A failure in closeRequest()
// therefore leaves the booking in place, with the unit already marked cleaned.
int mediaUpdate() {
  globals.gMediaUnit.amuStatus =
      globals.gMedia.ammSourceId[0] ? AM_UNIT_CLEANED_SOURCE : AM_UNIT_CLEANED;
  if (amUnitPut(&globals.gMediaUnit, globals.gDbProc1) != 0) {
    return reportLibraryError(-1, amMsg);
  }
  int rc = closeRequest();
  if (rc != 0) return rc;
  if (globals.gMDSDirectory[0]) {
    AM_MSTAGE booking = {};
    snprintf(booking.amsDirectory, sizeof booking.amsDirectory, "%s", globals.gMDSDirectory);
    booking.amsMediaRequestId = globals.gMediaId;
    snprintf(booking.amsMediaUnitName, sizeof booking.amsMediaUnitName, "%s",
             globals.gMediaUnitName);
    if (amMSClear(&booking, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
  }
  formatMessage(10, globals.gMediaUnitName, globals.gMediaId);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

int process() {
  // A failed emptying is remembered rather than returned at once: the unit's files are still
  // removed, but the unit, request and booking stay untouched. If cleanRStage() fails as well, its
  // status is the one returned.
  int noted = globals.gMDSDirectory[0] ? emptyMdsDirectories() : 0;
  if (!globals.gKeep) {
    int rc = cleanRStage();
    if (rc != 0) return rc;
  }
  if (noted != 0) return noted;
  return mediaUpdate();
}
