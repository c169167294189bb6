/*
 * Fills a request's media units one by one from the directory tree of its files and records them
 * in the database, or takes queued units back. buildUnits names a unit, walks the tree through
 * selectTree, selectItems and selectFile, and queues the result if it is full enough or forced.
 * The selection keeps its state in the tree: nodes and files bear the name of the unit they went
 * to, and sizes shrink as files leave. When no unit count was given, estimateUnits has to run
 * first, since gNumMedia drives the loop.
 */
#include "mqUnits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "toolGlobals.h"

namespace {

bool packing() { return globals.gPack != 0; }

double level() { return globals.gMaxUnitSize * globals.gMediaType.amtThreshold / 100.0; }

// Both bounds are strict: at 20.999 blocks a unit and a threshold of 50, 10.999 blocks are enough
// and 10.4 are not.
bool fullEnough(double u) { return level() < u && u < globals.gMaxUnitSize; }

int amError() { return reportLibraryError(-1, amMsg); }

int memoryError() {
  formatMessage(-11);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -11;
}

FILE_INFO* fileAt(const EPTR* list, int i) { return static_cast<FILE_INFO*>(list->e_pointer[i]); }

int badFormat() {
  formatMessage(-9);
  // The format follows on the message's own line.
  size_t used = strlen(msg);
  snprintf(msg + used, MSG_SIZE - used, "%s", globals.gMedia.ammUnitNameFormat);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -9;
}

// The format comes from the request's row: it must hold exactly one integer
// conversion, else printing a number with it could read past the arguments.
bool reduceFormat(const char* format, std::string* reduced) {
  // Only the percent sign and the d are kept, because sscanf takes no precision: ABC%.3d becomes
  // ABC%d, which reads 7 from ABC007.
  const char* percent = strchr(format, '%');
  const char* d = percent ? strchr(percent, 'd') : nullptr;
  if (!d) return false;
  // A length letter or a star is refused here, as it would call for another argument type or one
  // more argument.
  for (const char* c = percent + 1; c < d; ++c) {
    if (!strchr("0123456789.-+ #", *c)) return false;
  }
  if (strchr(d + 1, '%') || std::string(format, percent).find('%') != std::string::npos) {
    return false;
  }
  *reduced = std::string(format, percent + 1) + (d);
  return true;
}

}  // namespace

// First fit: the file joins the first medium with room, else a new one, which takes a file of any
// size. A new medium starts with one directory overhead, and the directories the file created come
// on top. At 1 block a directory, A/a1 of 8.999 blocks opens a medium at 8.999 + 1 + 1 = 10.999,
// and A/a2 of the same size brings it to 19.998.
int mediaAdd(const FILE_INFO* file, int numDirs, EPTR** media, int* medium) {
  double s = fileBlocks(file->fiAmFilePtr);
  int chosen = -1;
  for (int i = 0; *media && i < (*media)->e_used; ++i) {
    double* size = static_cast<double*>((*media)->e_pointer[i]);
    if (*size + s < globals.gMaxUnitSize) {
      *size += s;
      chosen = i;
      break;
    }
  }
  if (chosen < 0) {
    double* size = static_cast<double*>(malloc(sizeof(double)));
    if (!size || eptr_insert(media, size) != 0) {
      free(size);
      return memoryError();
    }
    *size = s + globals.gMediaType.amtDirOverh;
    chosen = (*media)->e_used - 1;
  }
  *static_cast<double*>((*media)->e_pointer[chosen]) +=
      static_cast<double>(globals.gMediaType.amtDirOverh) * numDirs;
  *medium = chosen;
  return 0;
}

// A unit count that is already set stands; only a gNumMedia of zero or less takes the estimate.
int estimateUnits(EPTR* fileList) {
  eptr_sort(fileList, revSizeCompare);
  EPTR* media = nullptr;
  int rc = 0;
  for (int i = fileList ? fileList->e_used - 1 : -1; rc == 0 && i >= 0; --i) {
    int medium = 0;
    rc = mediaAdd(fileAt(fileList, i), fileAt(fileList, i)->fiNumNewTrees, &media, &medium);
  }
  globals.gNumMediaFound = media ? media->e_used : 0;
  for (int i = 0; media && i < media->e_used; ++i) free(media->e_pointer[i]);
  eptr_free(&media);
  if (rc == 0 && globals.gNumMedia <= 0) globals.gNumMedia = globals.gNumMediaFound;
  return rc;
}

// Prepares the unit in memory only, so one that is refused later leaves no row. Its number is one
// above the request's last unit, or 1 without any: V0099.x under V%04d.x is followed by V0100.x.
int createUnit(AM_UNIT* unit) {
  const char* format = globals.gMedia.ammUnitNameFormat;
  std::string reduced;
  if (!reduceFormat(format, &reduced)) return badFormat();
  AM_UNIT last = {};
  int number = 1;
  int rc =
      amUnitGet(AM_UG_MEDIA_REQUEST_ID_LAST, &last, globals.gDbProc1, globals.gMediaId, format);
  if (rc == 0) {
    int read = 0;
    // A last name from which the format reads no number gives -9 instead of restarting at 1.
    if (sscanf(last.amuMediaUnitName, reduced.c_str(), &read) != 1) return badFormat();
    number = read + 1;
  } else if (rc != AM_UNIT_NONE) {
    return amError();
  }
  *unit = AM_UNIT{};
  snprintf(unit->amuMediaUnitName, sizeof unit->amuMediaUnitName, format, number);
  unit->amuMediaRequestId = globals.gMediaId;
  unit->amuStatus = ' ';
  return 0;
}

bool checkForSplit(double size) { return size > globals.gSplitSize; }

// Climbs from the file's directory and charges directories up to the first one already in the
// unit. It may stop there because selectDir marks the whole chain to the root. At 1 block each,
// A/a1 pays 2 for A and the root, and A/a2 after it pays nothing.
double findDirOverhead(const FILE_INFO* file, const AM_UNIT* unit) {
  double overhead = 0;
  for (const TREE_INFO* node = file->fiParent; node; node = node->tiParent) {
    if (strcmp(node->tiMediaUnitName, unit->amuMediaUnitName) == 0) break;
    overhead += globals.gMediaType.amtDirOverh;
  }
  return overhead;
}

// Above the file's own directory the file counts in tiSubTreeSize, which is reduced here; in its
// own directory it counts in tiFileSize, which selectFile has already reduced.
int selectDir(double fileSize, int depth, TREE_INFO* tree, double* unitSize, AM_UNIT* unit) {
  for (int i = depth; tree; tree = tree->tiParent, ++i) {
    snprintf(tree->tiMediaUnitName, sizeof tree->tiMediaUnitName, "%s", unit->amuMediaUnitName);
    if (i > depth) tree->tiSubTreeSize -= fileSize;
  }
  (void)unitSize;
  return 0;
}

namespace {

// MQ_NO_FIT is returned only with packing off and something in the unit. A file already placed, or
// too large for an empty unit, gives 0, so the walk goes on to the next one.
int selectFile(FILE_INFO* file, double* u, AM_UNIT* unit) {
  AM_FILE* f = file->fiAmFilePtr;
  if (f->amfMediaUnitName[0]) return 0;
  double size = fileBlocks(f);
  double need = size + findDirOverhead(file, unit);
  if (*u + need < globals.gMaxUnitSize) {
    snprintf(f->amfMediaUnitName, sizeof f->amfMediaUnitName, "%s", unit->amuMediaUnitName);
    *u += need;
    file->fiParent->tiFileSize -= size;
    return selectDir(size, 0, file->fiParent, u, unit);
  }
  return packing() || *u == 0 ? 0 : MQ_NO_FIT;
}

}  // namespace

// An index of 0 or more handles that one entry, -1 the whole list through a call per entry.
// Without split, the walk starts only if the group as a whole fits. MQ_NO_FIT ends the walk over
// files, but not the one over subtrees.
int selectItems(int type, bool split, int index, TREE_INFO* tree, double* u, AM_UNIT* unit) {
  if (type == TT_TREE) {
    EPTR* list = tree->tiTreeList;
    if (index >= 0) {
      if (!list || index >= list->e_used || !list->e_pointer[index]) return memoryError();
      return selectTree(split, static_cast<TREE_INFO*>(list->e_pointer[index]), u, unit);
    }
    if (!split && *u + tree->tiSubTreeSize + tree->tiSubTreeOverhead >= globals.gMaxUnitSize) {
      return 0;
    }
    for (int i = 0; list && i < list->e_used; ++i) {
      int rc = selectItems(TT_TREE, split, i, tree, u, unit);
      if (rc < 0) return rc;
    }
    return 0;
  }
  if (type == TT_FILE) {
    EPTR* list = tree->tiFileList;
    if (index >= 0) {
      if (!list || index >= list->e_used || !list->e_pointer[index]) return memoryError();
      return selectFile(fileAt(list, index), u, unit);
    }
    if (!split && *u + tree->tiFileSize >= globals.gMaxUnitSize) return 0;
    for (int i = 0; list && i < list->e_used; ++i) {
      int rc = selectItems(TT_FILE, false, i, tree, u, unit);
      if (rc == MQ_NO_FIT) return 0;
      if (rc < 0) return rc;
    }
    return 0;
  }
  formatMessage(-18, type);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -18;
}

// Takes the tree whole if it fits. Otherwise, if it may be split, four passes run until the unit
// is full enough: whole subtrees, the directory's own files as a group, subtrees that may
// themselves be split, and last the files singly.
int selectTree(bool checkSplit, TREE_INFO* tree, double* u, AM_UNIT* unit) {
  int rc = processTreeInit(tree);
  if (rc != 0) return rc;
  double total = treeTotal(tree);
  if (*u + total < globals.gMaxUnitSize) {
    rc = selectItems(TT_TREE, false, -1, tree, u, unit);
    if (rc == 0) rc = selectItems(TT_FILE, false, -1, tree, u, unit);
    if (rc < 0) return rc;
    return processTreeUpdate(tree, unit);
  }
  // A tree too big for a unit but not above the split size stays undivided: 27.998 blocks against
  // a unit of 20.999 and a split size of 40.999 leave an empty unit empty.
  if (!checkSplit || !checkForSplit(total)) return packing() || *u == 0 ? 0 : MQ_NO_FIT;
  int trees = tree->tiTreeList ? tree->tiTreeList->e_used : 0;
  bool ended = false;
  for (int i = 0; i < trees && !fullEnough(*u); ++i) {
    rc = selectItems(TT_TREE, false, i, tree, u, unit);
    if (rc < 0) return rc;
    if (rc == MQ_NO_FIT) {
      ended = true;
      break;
    }
  }
  if (!ended && !fullEnough(*u)) {
    rc = selectItems(TT_FILE, false, -1, tree, u, unit);
    if (rc < 0) return rc;
  }
  for (int i = 0; i < trees && !fullEnough(*u); ++i) {
    rc = selectItems(TT_TREE, true, i, tree, u, unit);
    if (rc < 0) return rc;
    if (rc == MQ_NO_FIT) break;
  }
  // With packing off, files that would fit a unit of their own are not broken up to top up this
  // one.
  bool skipFiles = !packing() && *u > 0 && tree->tiFileSize <= globals.gMaxUnitSize;
  // Take files of 12.999, 12.999 and 4.999 blocks and a limit of 20.999. The first needs 14.999
  // with two directories and the second no longer fits. Packing goes on to the third and reaches
  // 19.998; without packing the walk ends at the second.
  if (!skipFiles && !fullEnough(*u) && checkForSplit(tree->tiFileSize)) {
    rc = selectItems(TT_FILE, true, -1, tree, u, unit);
    if (rc < 0) return rc;
  }
  return processTreeUpdate(tree, unit);
}

namespace {

int storeUnit(AM_UNIT* unit, char status) {
  unit->amuStatus = status;
  return amUnitPut(unit, globals.gDbProc1) != 0 ? amError() : 0;
}

// The file's row as stored: the copy's date is the modification time, for ordering.
int storeFile(const FILE_INFO* file) {
  AM_FILE row = *file->fiAmFilePtr;
  row.amfDateNotified = file->fiStoredDate;
  return amFilePut(&row, globals.gDbProc1) != 0 ? amError() : 0;
}

bool inUnit(const FILE_INFO* file, const AM_UNIT* unit) {
  const AM_FILE* f = file->fiAmFilePtr;
  return f->amfStatus == 'R' && strcmp(f->amfMediaUnitName, unit->amuMediaUnitName) == 0;
}

// The unit's row is stored with a blank status before its files and turns to 'Q' only after them,
// so a run that breaks off leaves a unit that can be told from a finished one.
int queueUnit(EPTR* fileList, TREE_INFO* root, AM_UNIT* unit, double u, double percent) {
  printUnit(root, unit);
  if (fullEnough(u)) {
    formatMessage(10, globals.gMediaType.amtTypeName, unit->amuMediaUnitName);
  } else {
    formatMessage(20, globals.gMediaType.amtTypeName, unit->amuMediaUnitName, percent);
  }
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  int rc = storeUnit(unit, ' ');
  for (int i = fileList->e_used - 1; rc == 0 && i >= 0; --i) {
    if (inUnit(fileAt(fileList, i), unit)) rc = storeFile(fileAt(fileList, i));
  }
  if (rc != 0) return rc;
  if (globals.gContent) writeContent(fileList, unit);
  rc = storeUnit(unit, 'Q');
  for (int i = fileList->e_used - 1; rc == 0 && i >= 0; --i) {
    FILE_INFO* file = fileAt(fileList, i);
    if (inUnit(file, unit) && file->fiParent) {
      TREE_INFO* parent = file->fiParent;
      // Pruning can remove the directory itself, so the file lets go of it first.
      file->fiParent = nullptr;
      rc = pruneTree(file, parent);
    }
  }
  if (rc != 0) return rc;
  formatMessage(25, globals.gMediaType.amtTypeName, unit->amuMediaUnitName, percent);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

// Stops at the first unit that is not queued and returns the quit status; units queued before it
// stay. gForce lifts the threshold, but an empty unit is refused even then.
int buildUnits(EPTR* fileList, TREE_INFO* root) {
  while (globals.gNumMedia > 0 && fileList && fileList->e_used > 0) {
    AM_UNIT unit;
    int rc = createUnit(&unit);
    if (rc != 0) return rc;
    formatMessage(15, globals.gMediaType.amtTypeName, unit.amuMediaUnitName);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    double u = 0;
    int selection = selectTree(true, root, &u, &unit);
    double percent = u / globals.gMaxUnitSize * 100.0;
    // Kilobytes, cut to a whole number: 19.998 blocks of 1024 bytes are stored as 19.
    unit.amuTotalSize = static_cast<int>(u * globals.gMediaType.amtBlockSize / 1024);
    bool queue =
        (selection == 0 || selection == MQ_NO_FIT) && u > 0 && (fullEnough(u) || globals.gForce);
    if (!queue) {
      formatMessage(17, globals.gMediaType.amtTypeName, unit.amuMediaUnitName, percent,
                    globals.gNumMedia);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return toolDescription.tdQuitStatus;
    }
    rc = queueUnit(fileList, root, &unit, u, percent);
    if (rc != 0) return rc;
    --globals.gNumMedia;
    --globals.gNumMediaFound;
  }
  return 0;
}

int deleteUnit(const AM_UNIT* unit, DBPROCESS* dbproc) {
  char* database = nullptr;
  char* unitsTable = nullptr;
  if (amDbInfoGet(nullptr, &database, nullptr, &unitsTable, nullptr, nullptr) != 0) {
    return amError();
  }
  std::string sql = std::string("delete from ") + database + ".." + unitsTable +
                    " where media_unit_name = " + db_quote(unit->amuMediaUnitName) +
                    " and media_request_id = " + std::to_string(unit->amuMediaRequestId);
  if (db_simple_query(dbproc, sql.c_str()) != 0) return reportLibraryError(-5, db_msg);
  // The results are read to their end because dbproc takes no new command while some are pending.
  RETCODE rc;
  while ((rc = dbresults(dbproc)) == SUCCEED) dbcanquery(dbproc);
  if (rc == FAIL) return reportLibraryError(-4, db_msg);
  return 0;
}

namespace {

// The kept units, ascending; at most keep of the greatest when keep > 0.
int unitsToRollBack(std::vector<AM_UNIT>* kept, int keep) {
  AM_UNIT unit = {};
  int rc = amUnitGet(AM_UG_STATUS_AFTER_NAME, &unit, globals.gDbProc1, globals.gMediaId,
                     static_cast<int>('Q'), "", "");
  for (; rc == 0; rc = amUnitGet(AM_UG_NEXT, &unit, globals.gDbProc1)) {
    // With keep at 2 and units 1 to 5 arriving in order, 3 pushes out 1, 4 pushes out 2 and 5
    // pushes out 3. A unit not above the smallest kept is passed over.
    if (keep > 0 && static_cast<int>(kept->size()) >= keep &&
        mediaUnitCompare(&unit, &kept->front()) <= 0) {
      continue;
    }
    auto at = kept->begin();
    while (at != kept->end() && mediaUnitCompare(&*at, &unit) < 0) ++at;
    kept->insert(at, unit);
    if (keep > 0 && static_cast<int>(kept->size()) > keep) kept->erase(kept->begin());
  }
  return rc == AM_UNIT_NONE ? 0 : amError();
}

bool isContentFile(const AM_FILE& f, const AM_UNIT& unit) {
  std::string name = unit.amuMediaUnitName;
  return f.amfFileId == name + "_DP-SUMMARY.txt" || f.amfFileId == name + "_README.txt";
}

// Files go back to belonging to no unit, except the unit's own summary and read-me, which are
// deleted. The unit's row goes last, so after a failure in between it is still there for another
// rollback.
int rollbackUnit(AM_UNIT* unit) {
  formatMessage(8, globals.gMediaType.amtTypeName, unit->amuMediaUnitName);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  AM_FILE f = {};
  int rc = amFileGet(AM_FG_MEDIA_UNIT, &f, globals.gDbProc1, unit);
  for (; rc == 0; rc = amFileGet(AM_FG_NEXT, &f, globals.gDbProc1)) {
    f.amfMediaUnitName[0] = '\0';
    if (isContentFile(f, *unit)) {
      char path[3 * MQ_PATH_SIZE];
      snprintf(path, sizeof path, "%s/%d.%s/%s", globals.gDataStage, globals.gMediaId,
               globals.gMedia.ammMediaRequestName, f.amfFilename);
      unlink(path);
      if (amFileDelete(&f, globals.gDbProc1) != 0) return amError();
    } else if (amFilePut(&f, globals.gDbProc1) != 0) {
      return amError();
    }
  }
  if (rc != AM_FILE_NONE) return amError();
  if (amUnitDelete(unit, globals.gDbProc1) != 0) return amError();
  formatMessage(7, globals.gMediaType.amtTypeName, unit->amuMediaUnitName);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

// A gNumMedia of zero or less rolls back all queued units. The list ascends and is walked
// backwards, so a failure leaves the lower units untouched.
int rollback() {
  std::vector<AM_UNIT> kept;
  int rc = unitsToRollBack(&kept, globals.gNumMedia);
  if (rc != 0) return rc;
  if (kept.empty()) {
    formatMessage(-14);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -14;
  }
  if (static_cast<int>(kept.size()) < globals.gNumMedia) {
    formatMessage(16, static_cast<int>(kept.size()));
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  for (auto unit = kept.rbegin(); rc == 0 && unit != kept.rend(); ++unit) {
    rc = rollbackUnit(&*unit);
  }
  return rc;
}
