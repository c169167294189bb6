/*
 * Carries a tool through a run: messages gather in msg and go to the log and the screen, a
 * database session is opened under a name that other runs can count, and cleanup takes everything
 * back. The state lives in globals, msg and recorded, with the log's descriptor and the signal
 * text kept separately for the handler. toolStart or volumeToolStart comes first, because it
 * resets globals; the log, the session and the recorded action follow. The connecting steps print
 * their own failures, so callers just pass the status on.
 */
#include "toolSkeleton.h"

#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "am.h"
#include "crc.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "gelderStr.h"
#include "toolFile.h"
#include "toolGlobals.h"

char msg[MSG_SIZE];
GLOBALS globals;

namespace {

// What the signal handler may touch: it runs asynchronously, so it uses only these,
// write(2) and _exit(2).
char signalText[MSG_SIZE];
volatile sig_atomic_t signalTextLength = 0;
// -1 while no log is open; setToolLog and closeLog keep it in step with gLogFp.
volatile sig_atomic_t signalLogFd = -1;

// The action cleanup has to delete. There is room for one, so a second recordAction replaces the
// first. hasUnit keeps a null unit apart from an empty one, so that the deletion names the same
// unit as the addition.
struct RecordedAction {
  bool added = false;
  int mediaId = -1;
  std::string unit;
  bool hasUnit = false;
  std::string code;
} recorded;

void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    // An error or a zero count ends the attempt, since a handler cannot report it and retrying
    // might not end. A partial write continues with the remainder.
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void closeLog() {
  if (!globals.gLogFp) return;
  // Withdrawn before fclose, so that a signal arriving in between does not write to a closed
  // descriptor or to another file that has been given its number.
  signalLogFd = -1;
  fclose(globals.gLogFp);
  globals.gLogFp = nullptr;
}

void prepareSignalText() {
  char text[MSG_SIZE] = "";
  msg_format(text, toolDescription.tdPrefix, toolDescription.tdNumMsgs, toolDescription.tdMsgs,
             toolDescription.tdSignalMessage);
  size_t length = strlen(text);
  // Keeps room for the newline: the text takes at most sizeof signalText - 2 bytes, the newline
  // follows, and the stored length counts both. The handler writes by length.
  if (length + 1 >= sizeof signalText) length = sizeof signalText - 2;
  memcpy(signalText, text, length);
  signalText[length] = '\n';
  signalTextLength = static_cast<sig_atomic_t>(length + 1);
}

// The deferred handler's flag and child, set before it is installed.
volatile sig_atomic_t* deferredStop = nullptr;
volatile pid_t* deferredChild = nullptr;

void deferredSignalHandler(int) {
  *deferredStop = 1;
  // Read once, so that the pid tested is the pid killed. Zero or less must not reach kill, which
  // takes 0 as the tool's own process group and -1 as every process it may signal.
  pid_t child = *deferredChild;
  if (child > 0) kill(child, SIGKILL);
}

void routeSignals(void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void formatMessage(int status, ...) {
  va_list args;
  va_start(args, status);
  vformatMessage(status, args);
  va_end(args);
}

void vformatMessage(int status, va_list args) {
  msg_vformat(msg, toolDescription.tdPrefix, toolDescription.tdNumMsgs, toolDescription.tdMsgs,
              status, args);
}

// Prints text and clears it, so the caller's buffer is empty for the next message. A log must be
// open for MSG_LOG to have its own effect; without one the text goes to the screen whatever its
// type, so that it is not lost.
void printMessage(char* text, int type) {
  const char* end = (type & MSG_NO_NEWLINE) ? "" : "\n";
  if ((type & MSG_LOG) && globals.gLogFp) {
    fprintf(globals.gLogFp, "%s%s", text, end);
    // Flushed at once: the signal handler writes to the log's descriptor directly.
    fflush(globals.gLogFp);
  }
  // With a log open and gVerbose off, type MSG_LOG | MSG_VERBOSE reaches the log alone; with
  // gVerbose on, it reaches both.
  if (!globals.gLogFp || (type & MSG_SCREEN) || ((type & MSG_VERBOSE) && globals.gVerbose)) {
    fprintf(stdout, "%s%s", text, end);
    fflush(stdout);
  }
  msg_clear(text);
}

int reportLibraryError(int status, char* libraryText) {
  formatMessage(status);
  msg_append(msg, libraryText);
  msg_clear(libraryText);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return status;
}

int reportMessage(int status) {
  formatMessage(status);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return status;
}

int checkUnique(DBPROCESS* dbproc, const char* appString, int expected) {
  int count = 0;
  if (db_count_app(dbproc, appString, 0, &count) != 0) {
    return reportLibraryError(toolDescription.tdDbError, db_msg);
  }
  // expected includes this run's own session when the name is its own: with 1, a count of 1 passes
  // and 2 means that another run holds the name.
  if (count > expected) {
    formatMessage(toolDescription.tdRunningError);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    closeLog();
    return toolDescription.tdRunningError;
  }
  return 0;
}

int checkDbProc(DBPROCESS** dbProc) {
  // dbuse serves as a probe: it needs an answer from the server, so it fails on a dead connection,
  // which is then closed and opened anew.
  if (*dbProc && dbuse(*dbProc, "master") == SUCCEED) return 0;
  if (*dbProc) {
    db_close(*dbProc);
    *dbProc = nullptr;
    // The dead connection's complaints are not this reconnection's.
    msg_clear(db_msg);
  }
  char* server = nullptr;
  char* database = nullptr;
  if (amDbInfoGet(&server, &database, nullptr, nullptr, nullptr, nullptr) != 0) {
    return reportLibraryError(toolDescription.tdAmError, amMsg);
  }
  if (db_open(server, nullptr, nullptr, database, nullptr, dbProc) != 0) {
    return reportLibraryError(toolDescription.tdDbError, db_msg);
  }
  return 0;
}

void crcLetters(unsigned int crc, char* letters) {
  for (int i = 0; i < 8; ++i) {
    // Small values still fill all eight places: 0x1F gives 'P' for 15, 'B' for 1 and then six
    // times 'A'.
    letters[i] = static_cast<char>('A' + (crc & 0xF));
    crc >>= 4;
  }
  letters[8] = '\0';
}

int composeDbAppName(const char* shortName, const char* name, char* application) {
  char* database = nullptr;
  if (amDbInfoGet(nullptr, &database, nullptr, nullptr, nullptr, nullptr) != 0) {
    return reportLibraryError(toolDescription.tdAmError, amMsg);
  }
  // The name field is too short for database and unit names, so they enter through the CRC. Runs
  // with the same media id but another database or unit thus normally get different letters. A
  // null name counts as empty.
  std::string text = std::string(database ? database : "") + "." +
                     std::to_string(globals.gMediaId) + "." + (name ? name : "");
  char letters[9];
  crcLetters(crc_buffer(text.size(), text.data()), letters);
  int length =
      snprintf(application, APP_NAME_SIZE, "%s%d-%s", shortName, globals.gMediaId, letters);
  // snprintf returns the length it needed, so 31 or more means the name was cut. "sk" with media
  // id 12 needs 2 + 2 + 1 + 8 = 13 characters; prefix and id together may take 21.
  if (length < 0 || length >= APP_NAME_SIZE) {
    // A cut name would no longer match the other tools' patterns.
    application[0] = '\0';
    formatMessage(toolDescription.tdDbError);
    char why[128];
    snprintf(why, sizeof why, "The application name for request %d is longer than %d characters.",
             globals.gMediaId, APP_NAME_SIZE - 1);
    msg_append(msg, why);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return toolDescription.tdDbError;
  }
  return 0;
}

int globalsInit() {
  // Pointers are overwritten without being closed, so this belongs before a log or a session is
  // opened.
  globals = GLOBALS();
  recorded = RecordedAction();
  return 0;
}

// Ends the process on the spot: neither cleanup nor exit handlers run, and stdio buffers are not
// written, which is why the flushes in printMessage matter.
void signalHandler(int) {
  int fd = signalLogFd;
  if (fd >= 0) writeAll(fd, signalText, static_cast<size_t>(signalTextLength));
  writeAll(STDOUT_FILENO, signalText, static_cast<size_t>(signalTextLength));
  _exit(toolDescription.tdSignalStatus);
}

void installToolSignalHandler() {
  // The text must be ready before the handler is routed, or an early signal would print nothing.
  prepareSignalText();
  routeSignals(signalHandler, 0);
}

void installDeferredSignalHandler(volatile sig_atomic_t* stop, volatile pid_t* child) {
  deferredStop = stop;
  deferredChild = child;
  routeSignals(deferredSignalHandler, SA_RESTART);
}

// Takes ownership of log, which closeLog later closes. It must not be the stream already in use,
// because that one is closed first.
void setToolLog(FILE* log) {
  closeLog();
  globals.gLogFp = log;
  if (log) signalLogFd = fileno(log);
}

int toolStart() {
  // msg lies outside globals, so this text survives the reset below and stays pending for the
  // caller to print or clear.
  formatMessage(1, toolDescription.tdVersion);
  installToolSignalHandler();
  if (globalsInit() != 0) {
    formatMessage(toolDescription.tdMemoryError);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return toolDescription.tdMemoryError;
  }
  return 0;
}

bool openToolLog(const char* logName) {
  FILE* log = openToolFile(logName, true);
  if (!log) return false;
  setToolLog(log);
  formatMessage(1, toolDescription.tdVersion);
  // The log is set by now, so MSG_LOG alone keeps this line off the screen.
  printMessage(msg, MSG_LOG);
  return true;
}

int openRunLog(const char* unitName) {
  // gMediaId must be set by now. Name "Skeltool", id 12 and unit "u1" give "Skeltool.12.u1.log".
  std::string logName = std::string(toolDescription.tdName) + "." +
                        std::to_string(globals.gMediaId) +
                        (unitName ? std::string(".") + unitName : std::string()) + ".log";
  if (openToolLog(logName.c_str())) return 0;
  formatMessage(MSG_SYSTEM_ERROR, logName.c_str());
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return toolDescription.tdSystemCallError;
}

int connectTool(const char* appName, const UNIQUE_CHECK* checks, int numChecks, bool withAmInit) {
  // Comes before checkDbProc, so that the session it opens carries appName. A later failure leaves
  // that session open for cleanup to close.
  if (db_init(appName) != 0) return reportLibraryError(toolDescription.tdDbError, db_msg);
  if (db_msg[0]) printMessage(db_msg, MSG_LOG | MSG_VERBOSE);
  if (withAmInit) {
    if (amInit() != 0) return reportLibraryError(toolDescription.tdAmError, amMsg);
    printMessage(amMsg, MSG_LOG | MSG_VERBOSE);
  }
  int rc = checkDbProc(&globals.gDbProc1);
  if (rc != 0) return rc;
  // Counting after logging in means that of two runs started together, at least the later one sees
  // both sessions.
  for (int i = 0; i < numChecks; ++i) {
    rc = checkUnique(globals.gDbProc1, checks[i].name, checks[i].expected);
    if (rc != 0) return rc;
  }
  // Discards what the checks may have left unread; DB-Library refuses a new command while results
  // are pending.
  if (dbcanquery(globals.gDbProc1) != SUCCEED) {
    return reportLibraryError(toolDescription.tdSybaseError, db_msg);
  }
  return 0;
}

int toolInit(const char* appName, const UNIQUE_CHECK* checks, int numChecks) {
  int rc = openRunLog();
  return rc != 0 ? rc : connectTool(appName, checks, numChecks, true);
}

int openUnitConnection(const char* shortName, const char* unitName, char* application) {
  // amInit precedes the name here, since composeDbAppName asks the library for the database, and
  // the name in turn must exist before db_init.
  if (amInit() != 0) return reportLibraryError(toolDescription.tdAmError, amMsg);
  printMessage(amMsg, MSG_LOG | MSG_VERBOSE);
  int rc = composeDbAppName(shortName, unitName, application);
  if (rc != 0) return rc;
  if (db_init(application) != 0) return reportLibraryError(toolDescription.tdDbError, db_msg);
  rc = checkDbProc(&globals.gDbProc1);
  if (rc == 0) rc = checkUnique(globals.gDbProc1, application, 1);
  return rc;
}

int requestDataStages(const char* requestType, int typeError, char* retrieval, size_t retrievalSize,
                      char* media, size_t mediaSize) {
  char* arch = nullptr;
  char* user = nullptr;
  char* mediaStage = nullptr;
  if (amDataStageGet(&arch, &user, &mediaStage) != 0) {
    return reportLibraryError(toolDescription.tdAmError, amMsg);
  }
  const char* stage = nullptr;
  if (strcmp(requestType, "ARCH") == 0) stage = arch;
  if (strcmp(requestType, "USER") == 0) stage = user;
  // Also reached when the library supplied no stage for a valid type.
  if (!stage) {
    formatMessage(typeError, globals.gMediaId, "Invalid queue type");
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return typeError;
  }
  snprintf(retrieval, retrievalSize, "%s", stage);
  snprintf(media, mediaSize, "%s", mediaStage ? mediaStage : "");
  return 0;
}

int recordAction(int mediaId, const char* unit, const char* code) {
  if (amActionAdd(globals.gDbProc1, mediaId, unit, code) != 0) {
    return reportLibraryError(toolDescription.tdAmError, amMsg);
  }
  // Set after the addition succeeded, so that cleanup does not delete an entry this run failed to
  // add.
  recorded.added = true;
  recorded.mediaId = mediaId;
  recorded.hasUnit = unit != nullptr;
  recorded.unit = unit ? unit : "";
  recorded.code = code;
  return 0;
}

int cleanup() {
  int status = 0;
  // The deletion needs the session, so it comes before db_close. The mark is dropped first, so a
  // second cleanup does not try again.
  if (globals.gDbProc1 && recorded.added) {
    recorded.added = false;
    if (amActionDelete(globals.gDbProc1, recorded.mediaId,
                       recorded.hasUnit ? recorded.unit.c_str() : nullptr,
                       recorded.code.c_str()) != 0) {
      status = reportLibraryError(toolDescription.tdAmError, amMsg);
    }
  }
  amClose();
  if (globals.gDbProc1) {
    DBPROCESS* dbproc = globals.gDbProc1;
    globals.gDbProc1 = nullptr;
    // The session is closed in either case, but its failure is reported only when the deletion
    // succeeded: the first error decides the status.
    if (db_close(dbproc) != 0 && status == 0)
      status = reportLibraryError(toolDescription.tdDbError, db_msg);
  }
  db_exit();
  // Closed last, so that the errors reported above still reach the log.
  closeLog();
  return status;
}

int toolExitStatus(int status) {
  // Other positive statuses count as success. With a quit status of 7, 7 stays 7, -15 stays -15
  // and 5 becomes 0.
  return status < 0 || status == toolDescription.tdQuitStatus ? status : 0;
}

void volumeToolStart(const VOLUME_TOOL_OPTIONS& options) {
  formatMessage(options.versionMsg, toolDescription.tdVersion);
  printMessage(msg, MSG_SCREEN);
  globalsInit();
  installToolSignalHandler();
}

int volumeToolOptions(const VOLUME_TOOL_OPTIONS& options, bool usageError, bool help) {
  // False when a usage error takes precedence; -V and help are then skipped and the error is
  // printed at the end.
  const bool answered = !(usageError && options.usageErrorFirst);
  if (answered && globals.gVersion) {
    formatMessage(options.versionMsg, options.longVersion);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    if (options.versionEnds) return toolDescription.tdQuitStatus;
  }
  if (answered && help) {
    formatMessage(options.usageMsg);
    printMessage(msg, options.helpType);
    return toolDescription.tdQuitStatus;
  }
  // Reached after -V when versionEnds is false and help was not answered. Without a usage error
  // the run ends here; with one, the error still follows the version text and decides the status.
  if (globals.gVersion && !usageError) return toolDescription.tdQuitStatus;
  if (!usageError) return 0;
  formatMessage(options.usageErrorMsg);
  formatMessage(options.usageMsg);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return options.usageErrorMsg;
}

void closeVolumeTool() {
  if (globals.gDbProc1) db_exit();
  // Cleared so that a second call does not reach db_exit again.
  globals.gDbProc1 = nullptr;
  setToolLog(nullptr);
}

bool readToolAnswer(char* answer, int size, int limit) {
  std::vector<char> line(static_cast<size_t>(limit));
  answer[0] = '\0';
  // Reads at most limit - 1 characters; the rest of a longer line stays in stdin for the next
  // call.
  if (!fgets(line.data(), limit, stdin)) return false;
  char* out = line.data();
  // Compacts in place: out does not overtake in, so no unread character is overwritten.
  for (const char* in = line.data(); *in; ++in)
    if (*in != '\n') *out++ = *in;
  *out = '\0';
  // Trimmed before the cut to size, so leading blanks do not use up the room: with size 2, "  yes"
  // gives "y".
  strfit(line.data());
  snprintf(answer, size, "%s", line.data());
  return true;
}
