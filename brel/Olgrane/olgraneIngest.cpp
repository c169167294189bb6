// Ingestion: the walk over the stage, one row per regular file, and the writing of
// the rows once the walk has finished.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ad.h"
#include "am.h"
#include "olgrane.h"
#include "toolGlobals.h"

namespace {

// The rows to write, heap copies of AM_FILE; the list owns them.
EPTR* pending = nullptr;

// The row copies come from malloc in append, so they are released one by one before the list that
// points to them. ingest calls this on success and on failure alike.
void freePending() {
  for (int i = 0; pending && i < pending->e_used; ++i) free(pending->e_pointer[i]);
  eptr_free(&pending);
}

int systemError(const char* what) {
  formatMessage(MSG_SYSTEM_ERROR, what);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -15;
}

int say(int number, int type) {
  printMessage(msg, type);
  return number;
}

// Queues a heap copy, because genData's row is a local that ends with the call. Until eptr_insert
// succeeds the list does not own the copy, so a failed insertion must free it here.
int append(const AM_FILE& row) {
  AM_FILE* copy = static_cast<AM_FILE*>(malloc(sizeof(AM_FILE)));
  if (!copy) {
    formatMessage(-8);
    return say(-8, MSG_LOG | MSG_SCREEN);
  }
  *copy = row;
  if (eptr_insert(&pending, copy) != 0) {
    free(copy);
    formatMessage(-8);
    return say(-8, MSG_LOG | MSG_SCREEN);
  }
  return 0;
}

// The path below the stage, without a leading slash.
const char* relativeName(const char* path) {
  // With the stage /d/42.p the path /d/42.p/A/x leaves /A/x after the prefix and A/x after the
  // slashes. Rows are stored and looked up under this name, so it must come out the same from run
  // to run.
  size_t top = strlen(globals.gDataStage);
  const char* rest = strncmp(path, globals.gDataStage, top) == 0 ? path + top : path;
  while (*rest == '/') ++rest;
  return rest;
}

struct Found {
  bool exists = false;
  bool reingest = false;
  AM_FILE row = {};
};

// The stored row of name: 0 to go on (found or new), 1 to skip the file, or -3.
int lookUp(const char* path, const char* name, Found* found) {
  int rc = amFileGet(AM_FG_MEDIA_ID_FNAME, &found->row, globals.gDbProc1, globals.gMediaId, name);
  if (rc == AM_FILE_NONE) return 0;
  if (rc != 0) return reportLibraryError(-3, amMsg);
  found->exists = true;
  switch (found->row.amfStatus) {
    case 'D':
      formatMessage(5, 'D', path);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return 1;
    case 'S':
      formatMessage(12, path);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return 1;
    case 'E':
    case 'U':
      formatMessage(6, path);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      // Makes genData write the row again even when nothing about the file has changed, which is
      // how an 'E' or 'U' row gets back to 'R'.
      found->reingest = true;
      return 0;
    case 'R':
      return 0;
    default:
      formatMessage(-6, found->row.amfStatus, path);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return 1;
  }
}

void caseId(char* id) {
  for (char* c = id; *c; ++c) {
    if (globals.gUpper)
      *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    else if (globals.gLower)
      *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  }
}

// Copies text cut to size - 1 characters.
void copyCut(char* dest, size_t size, const char* text) {
  size_t length = strnlen(text, size - 1);
  memcpy(dest, text, length);
  dest[length] = '\0';
}

void fill(AM_FILE* row, const char* id, int size, const char* name, int uncompressed,
          char compression) {
  copyCut(row->amfFileId, sizeof row->amfFileId, id);
  if (strlen(id) >= sizeof row->amfFileId) {
    formatMessage(9, id, row->amfFileId);
    printMessage(msg, MSG_LOG | MSG_VERBOSE);
  }
  row->amfFileSize = size;
  copyCut(row->amfFilename, sizeof row->amfFilename, name);
  row->amfMediaRequestId = globals.gMediaId;
  row->amfSourceId[0] = '\0';
  row->amfDateNotified = time(nullptr);
  row->amfUncompFileSize = uncompressed;
  row->amfCompressionFlag = compression;
  row->amfStatus = 'R';
}

// Registers one regular file of status st.
int genData(const char* path, const struct stat& st, bool readable) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  static char id[sizeof(AD_FILE_ID) + 1];
  char compression = ' ';
  if (ad_file_info(base, id, &compression, nullptr) != 0) return reportLibraryError(-2, ad_msg);
  caseId(id);
  // The size fields are signed 32 bits: a bigger file would be stored wrapped.
  bool tooBig = st.st_size > INT_MAX;
  if (tooBig) {
    formatMessage(-1, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  int size = tooBig ? 0 : static_cast<int>(st.st_size);
  const char* name = relativeName(path);
  Found found;
  int rc = lookUp(path, name, &found);
  // lookUp's 1 turns into 0 here: a skipped file does not stop the walk, a library error does.
  if (rc != 0) return rc < 0 ? rc : 0;
  const AM_FILE& stored = found.row;
  bool differs = found.exists && (strcmp(stored.amfFileId, id) != 0 || stored.amfFileSize != size ||
                                  strcmp(stored.amfFilename, name) != 0 || stored.amfSourceId[0]);
  // Leaves before the size script is started, so an unchanged file costs a run without -full no
  // child process.
  if (found.exists && !differs && !found.reingest && !globals.gFull) return 0;
  int uncompressed = size;
  if (tooBig) {
    uncompressed = 0;
  } else if (compression == 'G' || compression == 'U') {
    rc = getUncompSize(path, compression, &uncompressed);
    if (rc != 0) return rc;
    if (uncompressed < 0) {
      // Past the field's range: kept out of the units like an oversized file.
      formatMessage(-1, path);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      tooBig = true;
      uncompressed = 0;
    }
  }
  // The uncompressed size can be compared only now that it is known; for an otherwise unchanged
  // file that happens under -full or on re-ingestion.
  if (found.exists && stored.amfUncompFileSize != uncompressed) differs = true;
  AM_FILE row = found.exists ? stored : AM_FILE{};
  if (found.exists && differs) {
    formatMessage(-7, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    if (stored.amfMediaUnitName[0]) {
      formatMessage(-14, path, stored.amfMediaUnitName);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      // Only the status is changed in the copy of the stored row: fill is passed by, so the
      // recorded sizes and ID keep describing what was assigned to the unit.
      row.amfStatus = 'E';
      return append(row);
    }
  } else if (!found.exists) {
    row.amfMediaUnitName[0] = '\0';
  } else if (!found.reingest) {
    return 0;
  }
  fill(&row, id, size, name, uncompressed, compression);
  // Overrides the 'R' that fill has just set, so it has to come after that call.
  if (!readable || tooBig) row.amfStatus = 'E';
  return append(row);
}

int fetchFiles(const char* path);

int walkDirectory(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return systemError(path);
  int rc = 0;
  while (rc == 0) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) rc = systemError(path);
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char child[MI_PATH_SIZE];
    // A -f directory given with a trailing slash must not put "//" into the names.
    const char* separator = path[0] && path[strlen(path) - 1] == '/' ? "" : "/";
    // snprintf returns the length the full path would need, so a result of sizeof child or more
    // means it was cut.
    if (snprintf(child, sizeof child, "%s%s%s", path, separator, entry->d_name) >=
        static_cast<int>(sizeof child)) {
      errno = ENAMETOOLONG;
      rc = systemError(path);
      break;
    }
    rc = fetchFiles(child);
  }
  closedir(dir);
  return rc;
}

// Calls walkDirectory for a directory, which calls back here for its entries. A negative result
// ends the whole walk, while an unreadable directory or a special file is only reported and gives
// 0. A dangling symbolic link fails open but passes lstat, so it gets message -1 and then -4.
int fetchFiles(const char* path) {
  struct stat st;
  bool readable = false;
  // Non-blocking: a pipe in the stage must not hang the walk.
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    int statRc = fstat(fd, &st);
    close(fd);
    if (statRc != 0) return systemError(path);
    readable = true;
  } else {
    if (lstat(path, &st) != 0) return systemError(path);
    formatMessage(-1, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  if (S_ISREG(st.st_mode)) return genData(path, st, readable);
  if (S_ISDIR(st.st_mode)) return readable ? walkDirectory(path) : 0;
  formatMessage(-4, path);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

int ingest(const char* path) {
  if (eptr_alloc(&pending, 1000) != 0) {
    formatMessage(-8);
    return say(-8, MSG_LOG | MSG_SCREEN);
  }
  int rc = fetchFiles(path);
  // Rows are written only when the whole walk has returned 0, so an error on the way leaves the
  // table as it was. The loop runs from the end of the list and stops at the first failed write.
  for (int i = pending->e_used - 1; rc == 0 && i >= 0; --i) {
    AM_FILE* row = static_cast<AM_FILE*>(pending->e_pointer[i]);
    if (amFilePut(row, globals.gDbProc1) != 0) {
      rc = reportLibraryError(-3, amMsg);
      break;
    }
    formatMessage(11, row->amfFilename);
    printMessage(msg, MSG_LOG | MSG_VERBOSE);
  }
  freePending();
  return rc;
}
