// Pemdrik: records removable volumes mounted on this host, and the files on them,
// in the archive directory; interactively or from a list of paths.
#include <cstdio>
#include <cstring>

#include "dbMessage.h"
#include "dbWrapper.h"
#include "pemdrik.h"
#include "toolGlobals.h"

int readOptions(int argc, char** argv, bool* help, bool* usageError) {
  bool seenArchive = false, seenHelp = false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "-a") == 0) {
      ok = takeText(argc, argv, &i, &seenArchive, globals.gArchive, sizeof globals.gArchive);
    } else if (strcmp(arg, "-t") == 0) {
      ok = takeText(argc, argv, &i, &globals.gTypeGiven, globals.gVolumeType,
                    sizeof globals.gVolumeType);
    } else if (strcmp(arg, "-b") == 0) {
      ok = takeOnce(&globals.gBatch);
    } else if (strcmp(arg, "-r") == 0) {
      ok = takeOnce(&globals.gAllowReingest);
    } else if (strcmp(arg, "-u") == 0) {
      ok = takeOnce(&globals.gUncompress);
    } else if (isCommonWord(arg)) {
      ok = takeCommonWord(arg, &seenHelp);
    } else if (arg[0] == '-') {
      ok = false;
    } else if (strlen(arg) >= sizeof(AD_MNTPOINT)) {
      // The walk's root is kept in the mount-point field: a longer path cannot be held.
      ok = false;
    } else {
      globals.gPathList.push_back(arg);
    }
  }
  *help = seenHelp;
  *usageError =
      !ok || (globals.gBatch && (!seenArchive || !globals.gTypeGiven || globals.gPathList.empty()));
  return 0;
}

int initPemdrik() {
  if (ad_init() != 0) return reportLibraryError(-1, ad_msg);
  printMessage(ad_msg, MI_VERBOSE);
  AD_ARCHIVE* archive = nullptr;
  // The answer is kept to 7 characters: one more than a name may have, so that a
  // longer answer is refused rather than cut to a configured name.
  char candidate[8];
  snprintf(candidate, sizeof candidate, "%s", globals.gArchive);
  while (!archive) {
    if (!candidate[0]) {
      promptText("Enter the archive to ingest into : ", candidate, sizeof candidate);
      if (!candidate[0]) {
        if (globals.gBatch || promptQuit()) return MI_QUIT;
        continue;
      }
    }
    archive = strlen(candidate) < sizeof globals.gArchive ? ad_archive_info(candidate) : nullptr;
    if (!archive) {
      formatMessage(11, candidate);
      printMessage(msg, MI_BOTH);
      candidate[0] = '\0';
      if (globals.gBatch || promptQuit()) return MI_QUIT;
    }
  }
  memcpy(globals.gArchive, candidate, strlen(candidate) + 1);
  globals.gCase = archive->ada_case;
  char application[64];
  snprintf(application, sizeof application, "%s.%s", "Pemdrik", globals.gArchive);
  if (db_init(application) != 0) {
    reportLibraryError(-4, db_msg);
    return -5;
  }
  printMessage(db_msg, MI_BOTH);
  char* server = nullptr;
  char* database = nullptr;
  if (ad_dbinfo_get(AD_MED_MFS, &server, &database, nullptr, nullptr) != 0)
    return reportLibraryError(-1, ad_msg);
  if (db_open(server, nullptr, nullptr, database, nullptr, &globals.gDbProc1) != 0) {
    reportLibraryError(-4, db_msg);
    return -5;
  }
  return 0;
}

void closePemdrik() {
  closeVolumeTool();
  globals.gPathList.clear();
}

// The tool state at start-up: the skeleton's reset of this tool's globals.
int initGlobals() { return globalsInit(); }

int main(int argc, char** argv) {
  const VOLUME_TOOL_OPTIONS start = {4, PEMDRIK_LONG_VERSION, 5, MI_SCREEN, -13, false, false};
  volumeToolStart(start);
  bool help = false, usageError = false;
  readOptions(argc, argv, &help, &usageError);
  int status = volumeToolOptions(start, usageError, help);
  if (status != 0) return status;
  status = initPemdrik();
  if (status == 0) status = ingest();
  closePemdrik();
  return status;
}
