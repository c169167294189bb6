// Ferlach: for each magnetic-disk volume named on the command line that is mounted
// on this host, removes the rows of vanished files and records new or changed ones.
#include <cstdio>
#include <cstring>

#include "dbMessage.h"
#include "dbWrapper.h"
#include "ferlach.h"
#include "toolGlobals.h"

namespace {

// Reads the command line, opens the database and runs one pass over the named volumes.
// readArguments collects the volumes in globals; with -V main prints the version and ends before
// any library is started. After init_db, ingest_volumes does the work, and closeFerlach runs
// whether or not those two succeeded. Usage errors go to stderr and end the run with -18.
int usage() {
  fputs(FERLACH_USAGE, stderr);
  return -18;
}

int readArguments(int argc, char** argv) {
  bool verbose = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // The !verbose test sends a repeated -v on to the '-' branch, where it is a usage error; a
    // second -V fares the same.
    if (strcmp(arg, "-v") == 0 && !verbose) {
      verbose = true;
    } else if (strcmp(arg, "-V") == 0 && !version) {
      version = true;
    } else if (arg[0] == '-') {
      return usage();
    } else {
      globals.g_volume_list.push_back(arg);
    }
  }
  globals.gVerbose = verbose;
  globals.gVersion = version;
  if (!version && globals.g_volume_list.empty()) return usage();
  return 0;
}

void closeFerlach() {
  // Testing either pointer covers a start in which only the first connection was opened.
  if (globals.gDbProc1 || globals.g_dbproc2) db_exit();
  globals.gDbProc1 = nullptr;
  globals.g_dbproc2 = nullptr;
  if (globals.gLogFp) fclose(globals.gLogFp);
  globals.gLogFp = nullptr;
}

}  // namespace

int init_db() {
  if (db_init("Ferlach") != 0) return libraryFailure(db_msg, -4, -5);
  char* database = nullptr;
  if (ad_dbinfo_get(AD_MED_MD, nullptr, &database, nullptr, nullptr) != 0)
    return libraryFailure(ad_msg, -1, -1);
  // Two connections are needed because removeVanished deletes rows through the second while it is
  // still fetching through the first.
  if (db_open(nullptr, nullptr, nullptr, database, nullptr, &globals.gDbProc1) != 0 ||
      db_open(nullptr, nullptr, nullptr, database, nullptr, &globals.g_dbproc2) != 0)
    return libraryFailure(db_msg, -4, -5);
  return 0;
}

int main(int argc, char** argv) {
  int status = toolStart();
  if (status != 0) return status;
  status = readArguments(argc, argv);
  if (status != 0) return status;
  if (globals.gVersion) {
    mi_format_message(1, FERLACH_LONG_VERSION);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return 0;
  }
  mi_print_message(msg, MSG_LOG | MSG_SCREEN);
  if (ad_init() != 0) return libraryFailure(ad_msg, -1, -1);
  mi_print_message(ad_msg, MSG_LOG | MSG_VERBOSE);
  status = init_db();
  if (status == 0) status = ingest_volumes();
  closeFerlach();
  return status;
}
