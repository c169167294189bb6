// Calvoss: records in the archive directory the host and mount point of a mounted
// removable volume, or clears them for a volume named with -u.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "calvoss.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "gelderStr.h"
#include "toolFile.h"
#include "toolGlobals.h"

namespace {

// Characters first..first+count-1 (counted from 1) of text as a number.
bool field(const char* text, int first, int count, int* value) {
  // The length is checked first, so that the copy never starts or runs beyond the text. For
  // "2001/08/17", first 6 and count 2 need 7 characters and give 8.
  if (strlen(text) < static_cast<size_t>(first + count - 1)) return false;
  std::string part(text + first - 1, count);
  return str2int(part.c_str(), value) == 0;
}

// Reads digits at fixed positions, as in "2001/08/17" and "16:13:30"; the characters between them
// are not looked at. The result is in local time.
bool parseDate(const char* date, const char* clock, time_t* when) {
  struct tm tm = {};
  if (!field(date, 1, 4, &tm.tm_year) || !field(date, 6, 2, &tm.tm_mon) ||
      !field(date, 9, 2, &tm.tm_mday) || !field(clock, 1, 2, &tm.tm_hour) ||
      !field(clock, 4, 2, &tm.tm_min) || !field(clock, 7, 2, &tm.tm_sec))
    return false;
  // struct tm counts years from 1900 and months from 0, so 2001/08 becomes 101 and 7.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // A negative value lets mktime find out whether summer time applied on that date.
  tm.tm_isdst = -1;
  *when = mktime(&tm);
  // Refuses mktime's failure value of -1 and, with it, any date before 1970.
  return *when >= 0;
}

}  // namespace

// Puts the values straight into globals and stops at the first argument it cannot accept, so after
// a 1 they may be partly filled. Giving an option or a target twice is an error.
int readOptions(int argc, char** argv, bool* help) {
  bool seenDate = false, seenHelp = false, seenTarget = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool ok = true;
    if (strcmp(arg, "-a") == 0) {
      ok = takeText(argc, argv, &i, &globals.gArchiveGiven, globals.gArchive,
                    sizeof globals.gArchive);
    } else if (strcmp(arg, "-t") == 0) {
      ok = takeText(argc, argv, &i, &globals.gTypeGiven, globals.gVolumeType,
                    sizeof globals.gVolumeType);
    } else if (strcmp(arg, "-d") == 0) {
      // The date and the time are two arguments; i + 2 < argc is tested before either is read.
      ok = takeOnce(&seenDate) && i + 2 < argc &&
           parseDate(argv[i + 1], argv[i + 2], &globals.gCreateDate);
      i += 2;
    } else if (strcmp(arg, "-u") == 0) {
      // Only a switch: the volume's name is picked up below as the target, so other options may
      // stand between the two.
      ok = takeOnce(&globals.gUnmount);
    } else if (isCommonWord(arg)) {
      ok = takeCommonWord(arg, &seenHelp);
    } else if (arg[0] == '-') {
      ok = false;
    } else {
      ok = takeOnce(&seenTarget);
      globals.gTarget = arg;
    }
    if (!ok) return 1;
  }
  *help = seenHelp;
  // Asking for the version or the help needs no target.
  if (!seenTarget && !globals.gVersion && !seenHelp) return 1;
  // A mount point is kept in its field of 288 characters: a longer path cannot be.
  if (!globals.gUnmount && globals.gTarget.size() >= sizeof(AD_MNTPOINT)) return 1;
  return 0;
}

// Opens the log, the AD library and the database in that order, since each later step reports its
// failure through the log. The value returned on failure becomes the exit status.
int initCalvoss() {
  const char* logName = "Calvoss.log";
  setToolLog(openToolFile(logName, true));
  if (!globals.gLogFp) {
    formatMessage(MSG_SYSTEM_ERROR, logName);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -4;
  }
  formatMessage(6, CALVOSS_VERSION);
  printMessage(msg, MSG_LOG);
  if (ad_init() < 0) return reportLibraryError(-1, ad_msg);
  printMessage(ad_msg, MSG_LOG | MSG_VERBOSE);
  // Only a mount needs one definite archive. For -u, leaving out -a means that volumes of every
  // archive may match.
  if (!globals.gUnmount) {
    if (!globals.gArchiveGiven) {
      AD_ARCHIVE* archive = ad_archive_info(nullptr);
      if (!archive) return reportMessage(-8);
      snprintf(globals.gArchive, sizeof globals.gArchive, "%s", archive->ada_name);
    } else if (!ad_archive_info(globals.gArchive)) {
      formatMessage(-2, globals.gArchive);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return -2;
    }
  }
  if (db_init("Calvoss") != 0) return reportLibraryError(-3, db_msg);
  printMessage(db_msg, MSG_LOG | MSG_SCREEN);
  // The AD library says which server and database hold the MFS volumes; db_open then connects
  // there.
  char* server = nullptr;
  char* database = nullptr;
  if (ad_dbinfo_get(AD_MED_MFS, &server, &database, nullptr, nullptr) < 0)
    return reportLibraryError(-1, ad_msg);
  if (db_open(server, nullptr, nullptr, database, nullptr, &globals.gDbProc1) != 0)
    return reportLibraryError(-3, db_msg);
  return 0;
}

void closeCalvoss() { closeVolumeTool(); }

int main(int argc, char** argv) {
  const VOLUME_TOOL_OPTIONS start = {6,   CALVOSS_LONG_VERSION, 7, MSG_LOG | MSG_SCREEN, -12, true,
                                     true};
  volumeToolStart(start);
  bool help = false;
  int usage = readOptions(argc, argv, &help);
  int status = volumeToolOptions(start, usage != 0, help);
  if (status != 0) return status;
  status = initCalvoss();
  if (status == 0)
    status =
        globals.gUnmount ? mfsUnmount(globals.gTarget.c_str()) : mfsMount(globals.gTarget.c_str());
  DBPROCESS* db = globals.gDbProc1;
  // Cleared before the close, so that nothing run later finds a closed connection in the global.
  globals.gDbProc1 = nullptr;
  int closed = db ? db_close(db) : 0;
  db_exit();
  // A failed close is reported only when the work itself went well; otherwise the earlier error
  // stays the exit status.
  if (closed != 0 && status == 0) status = reportLibraryError(-3, db_msg);
  closeCalvoss();
  return status;
}
