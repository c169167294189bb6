// Varnock's initialisation and processing: the request, its options and media type,
// the interrupted units, the check of the queueable files against the stage, the
// tree, the estimate and the unit building.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "am.h"
#include "gelderFile.h"
#include "gelderStr.h"
#include "mqUnits.h"
#include "mqVersion.h"
#include "toolGlobals.h"

namespace {

int amError() { return reportLibraryError(-1, amMsg); }

// formatMessage leaves its text in the shared msg and printMessage prints it from there, so no
// other message may be formatted between the two calls.
int memoryError() {
  formatMessage(-11);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -11;
}

// A request without stored options is normal and gives 0. The text is copied twice: gDbArgs keeps
// it whole, while words is split into tokens and freed after parsing, so parseArgs must not hold
// on to pointers into it.
int databaseOptions() {
  AM_MEDIA_OPTIONS options = {};
  options.amoMediaRequestId = globals.gMediaId;
  snprintf(options.amoProcessName, sizeof options.amoProcessName, "Varnock");
  int rc = amMediaOptionsGet(globals.gDbProc1, &options);
  if (rc == AM_OPTIONS_NONE) return 0;
  if (rc != 0) return amError();
  globals.gDbArgs = strsav(options.amoOptions);
  char* words = strsav(options.amoOptions);
  if (!globals.gDbArgs || !words) {
    free(words);
    return memoryError();
  }
  // The 50 passed to strtokens is the size of this array; change both together.
  char* tokens[50];
  int count = 0;
  strtokens(words, 50, tokens, &count);
  rc = parseArgs(DATABASE_ARGS, count, tokens);
  free(words);
  return rc;
}

// The request type picks the root: ARCH or USER takes its own path, and any other type leaves root
// null and ends with -3. The directory test runs on the copy in gDataStage, the text that later
// paths are built from.
int stage() {
  char* arch = nullptr;
  char* user = nullptr;
  if (amDataStageGet(&arch, &user, nullptr) != 0) return amError();
  const char* root = nullptr;
  if (strcmp(globals.gMedia.ammMediaRequestType, "ARCH") == 0) root = arch;
  if (strcmp(globals.gMedia.ammMediaRequestType, "USER") == 0) root = user;
  if (!root) {
    formatMessage(-3, globals.gMediaId, "Not in am library");
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -3;
  }
  snprintf(globals.gDataStage, sizeof globals.gDataStage, "%s", root);
  struct stat st;
  if (!file_dir(globals.gDataStage, &st)) {
    formatMessage(-3, globals.gMediaId, "file_dir() failed for path");
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -3;
  }
  return 0;
}

// Units with a blank status are undone. The files are rolled back before the unit is deleted, so
// that if the file update fails the unit is still there for the next run to find. AM_UNIT_NONE is
// the normal end of the loop, also when there are no units at all.
int interruptedUnits() {
  AM_UNIT unit = {};
  int rc = amUnitGet(AM_UG_MEDIA_REQUEST_ID, &unit, globals.gDbProc1, globals.gMediaId);
  for (; rc == 0; rc = amUnitGet(AM_UG_NEXT, &unit, globals.gDbProc1)) {
    if (unit.amuStatus != ' ') continue;
    if (amFileUpdate(AM_FU_MEDIA_Q_ROLLBACK, globals.gDbProc1, globals.gMediaId,
                     unit.amuMediaUnitName) != 0) {
      return amError();
    }
    int deleted = deleteUnit(&unit, globals.gDbProc1);
    if (deleted != 0) return deleted;
  }
  return rc == AM_UNIT_NONE ? 0 : amError();
}

// Checks one queueable file against the stage; 0 and *take when it joins the tree.
int checkFile(AM_FILE* f, struct stat* st, bool* take) {
  *take = false;
  char path[3 * MQ_PATH_SIZE];
  snprintf(path, sizeof path, AM_FILE_PATH_FORMAT, globals.gDataStage, globals.gMediaId,
           globals.gMedia.ammMediaRequestName, f->amfFilename);
  // A missing file is marked 'U' and left out, but 0 is returned so that the request goes on
  // without it. Only a failing database call stops the run.
  if (!file(path, st) && !file_link(path, st)) {
    formatMessage(MSG_SYSTEM_ERROR, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    f->amfStatus = 'U';
    return amFilePut(f, globals.gDbProc1) != 0 ? amError() : 0;
  }
  if (st->st_size != f->amfFileSize) {
    f->amfStatus = 'E';
    if (amFilePut(f, globals.gDbProc1) != 0) return amError();
    formatMessage(-8, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return 0;
  }
  // A file larger than a whole unit is reported here but still joins the tree.
  if (dataBlocks(f->amfFileSize) > globals.gMaxUnitSize) {
    formatMessage(-7, globals.gMediaType.amtTypeName, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  *take = true;
  return 0;
}

// The copy's amfDateNotified is replaced by the file's modification time, which the sorting then
// uses; the database value is kept in fiStoredDate. Once inserted, info belongs to the list, so a
// failure in fileAdd frees nothing here and freeFiles does it later.
int addFile(const AM_FILE& row, time_t modified, EPTR** fileList, TREE_INFO* root) {
  FILE_INFO* info = static_cast<FILE_INFO*>(calloc(1, sizeof(FILE_INFO)));
  AM_FILE* copy = static_cast<AM_FILE*>(malloc(sizeof(AM_FILE)));
  // The insertion comes last, so nothing enters the list when an allocation failed and both
  // pointers can simply be freed.
  if (!info || !copy || eptr_insert(fileList, info) != 0) {
    free(info);
    free(copy);
    return memoryError();
  }
  *copy = row;
  copy->amfDateNotified = modified;
  info->fiAmFilePtr = copy;
  info->fiStoredDate = row.amfDateNotified;
  return fileAdd(info, "/", root, &info->fiNumNewTrees);
}

// One row buffer is reused for each fetch, which is why addFile makes its own copy. A file that
// checkFile turns down is passed over without ending the loop.
int collectFiles(EPTR** fileList, TREE_INFO* root) {
  AM_FILE f = {};
  int rc = amFileGet(AM_FG_QUEUEABLE, &f, globals.gDbProc1, globals.gMediaId);
  for (; rc == 0; rc = amFileGet(AM_FG_NEXT, &f, globals.gDbProc1)) {
    struct stat st;
    bool take = false;
    int checked = checkFile(&f, &st, &take);
    if (checked != 0) return checked;
    if (!take) continue;
    checked = addFile(f, st.st_mtime, fileList, root);
    if (checked != 0) return checked;
  }
  return rc == AM_FILE_NONE ? 0 : amError();
}

// The list owns the file records; the tree only points at them, so they are freed here and not by
// treeFree.
void freeFiles(EPTR** fileList) {
  for (int i = 0; *fileList && i < (*fileList)->e_used; ++i) {
    fileInfoFree(static_cast<FILE_INFO*>((*fileList)->e_pointer[i]));
  }
  eptr_free(fileList);
}

}  // namespace

// The order matters: the options need the request id, the media type and the stage need the
// request row, and gRollback is read after the stored options have been parsed. The action is
// recorded only once the checks before it have passed.
int mqInit() {
  std::string own = "mq" + std::to_string(globals.gMediaId);
  // Olgrane's names are "mi", the id, a hyphen and letters: the hyphen keeps request
  // 12 from matching 123.
  std::string ingestion = "mi" + std::to_string(globals.gMediaId) + "-%";
  // The checks hold pointers into own and ingestion, so both strings must outlive the toolInit
  // call. Request 12 gives "mq12" and "mi12-%".
  UNIQUE_CHECK checks[] = {{own.c_str(), 1}, {ingestion.c_str(), 0}};
  int rc = toolInit(own.c_str(), checks, 2);
  if (rc != 0) return rc;
  rc = amGet(AM_MG_MEDIA_REQUEST_ID, &globals.gMedia, globals.gDbProc1, globals.gMediaId);
  if (rc == AM_MEDIA_NONE) {
    formatMessage(-12, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -12;
  }
  if (rc != 0) return amError();
  rc = databaseOptions();
  if (rc != 0) return rc;
  rc = amMediaTypeGet(AM_TG_TYPE, &globals.gMediaType, globals.gDbProc1,
                      globals.gMedia.ammMediaType);
  if (rc == AM_TYPE_NONE) {
    formatMessage(-10, globals.gMedia.ammMediaType, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -10;
  }
  if (rc != 0) return amError();
  rc = stage();
  if (rc != 0) return rc;
  rc = recordAction(globals.gMediaId, nullptr, globals.gRollback ? "QR" : "Q");
  if (rc != 0) return rc;
  // kilobyteBlocks divides by the block size in gMediaType, so these limits can't be computed
  // before the type has been read.
  globals.gMaxUnitSize = kilobyteBlocks(globals.gMediaType.amtMaxSize);
  globals.gSplitSize = kilobyteBlocks(globals.gMediaType.amtSplitSize);
  return 0;
}

// Interrupted units are undone first, so that collectFiles reads the file rows as they stand after
// the rollback. An empty list gives message 18 and still returns 0.
int process() {
  int rc = interruptedUnits();
  if (rc != 0) return rc;
  EPTR* fileList = nullptr;
  TREE_INFO* root = nullptr;
  if (eptr_alloc(&fileList, 1000) != 0) return memoryError();
  rc = treeInit(nullptr, "/", &root);
  if (rc == 0) rc = collectFiles(&fileList, root);
  if (rc == 0) rc = estimateUnits(fileList);
  if (rc == 0 && fileList->e_used == 0) {
    formatMessage(18, globals.gMediaId);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  } else if (rc == 0) {
    printTree(root);
    rc = buildUnits(fileList, root);
  }
  // Both releases run after failures too: treeFree accepts the null root that a failed treeInit
  // leaves behind.
  treeFree(root);
  freeFiles(&fileList);
  return rc;
}
