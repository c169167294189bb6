// Tesbrin's preparation: the media type's script in a terminal, then its log read
// for the summary lines that say whether the image is complete.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "am.h"
#include "gelderFile.h"
#include "gelderStr.h"
#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

// Runs the media type's script in an xterm, judges the result by the counts in the script's log
// and marks the unit prepared in the database. prepMedia builds the command and waits for it;
// parseLog then gathers the counts and, on failure, copies the script's and the terminal's logs
// into the tool's own. The unit's status is written once the command, the log and the number of
// files agree, or at once when the media type has no script.
constexpr int LINE_SIZE = 128;

// The flags in seen follow the order errors, images, prepared, found. They tell a count of 0 from
// one that was not found in the log.
struct Summary {
  int errors = 0, images = 0, prepared = 0, found = 0;
  bool seen[4] = {false, false, false, false};
};

// Closes the file on every way out.
struct OpenFile {
  FILE* fp;
  ~OpenFile() {
    if (fp) fclose(fp);
  }
};

// A summary line: the first of the words it holds whose count can be read.
void readSummaryLine(char* line, Summary* summary) {
  // position counts tokens from 1. If a line holds "errors" and its sixth token is 3, errors
  // becomes 3.
  struct Count {
    const char* word;
    int position;
    int* value;
  } counts[] = {{"errors", 6, &summary->errors},
                {"images", 6, &summary->images},
                {"prepared", 7, &summary->prepared},
                {"found", 7, &summary->found}};
  for (int i = 0; i < 4; ++i) {
    if (!strstr(line, counts[i].word)) continue;
    char copy[LINE_SIZE];
    // Tokens are taken from a copy so that the line stays whole for the search for the next word.
    snprintf(copy, sizeof copy, "%s", line);
    char* words[16];
    int n = 0;
    strtokens(copy, 16, words, &n);
    // A line with too few tokens, or with no number at that place, is tried again with the next
    // word.
    if (n < counts[i].position) continue;
    int value = 0;
    if (str2int(words[counts[i].position - 1], &value) != 0) continue;
    *counts[i].value = value;
    summary->seen[i] = true;
    return;
  }
}

// Copies a log into the tool's log between banners naming its writer.
int copyLog(FILE* fp, const char* path, const char* writer) {
  // parseLog has already read the script's log to its end, so copying must start again from the
  // top.
  if (fseek(fp, 0, SEEK_SET) != 0) {
    formatMessage(MSG_SYSTEM_ERROR, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -25;
  }
  formatMessage(6, writer);
  printMessage(msg, MSG_LOG);
  char line[LINE_SIZE];
  // A line longer than the buffer arrives in pieces, which are logged as separate entries.
  while (fgets(line, sizeof line, fp)) {
    line[strcspn(line, "\n")] = '\0';
    formatMessage(5, line);
    printMessage(msg, MSG_LOG);
  }
  formatMessage(8, writer);
  printMessage(msg, MSG_LOG);
  return 0;
}

// Returns 0 for a complete image, 7 when all four counts were found but do not fit, -15 when one
// is missing, and -25 when a log cannot be read.
int parseLog(const char* scriptName, Summary* summary) {
  OpenFile log{fopen(globals.gScriptLogFileName, "r")};
  int status = 0;
  if (!log.fp) {
    formatMessage(MSG_SYSTEM_ERROR, globals.gScriptLogFileName);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    status = -25;
  } else {
    char line[LINE_SIZE];
    size_t nameLength = strlen(scriptName);
    while (fgets(line, sizeof line, log.fp)) {
      line[strcspn(line, "\n")] = '\0';
      // Other output in the log is passed over. If a count appears more than once, the last one
      // stands.
      if (strncmp(line, scriptName, nameLength) == 0) readSummaryLine(line, summary);
    }
    bool all = summary->seen[0] && summary->seen[1] && summary->seen[2] && summary->seen[3];
    // Errors 0, images 2, prepared 10 and found 10 is complete; prepared 9 of found 10 gives 7, as
    // does an image count of 0.
    if (all && summary->errors == 0 && summary->prepared == summary->found && summary->images > 0) {
      formatMessage(4, summary->images);
    } else if (all) {
      formatMessage(7);
      status = 7;
    } else {
      formatMessage(-15);
      status = -15;
    }
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    if (status != 0) copyLog(log.fp, globals.gScriptLogFileName, scriptName);
  }
  if (status != 0) {
    // Must match the terminal log's name built in prepMedia.
    char terminalLog[2 * MP_PATH_SIZE];
    snprintf(terminalLog, sizeof terminalLog, "%s/%s/MP.XTERM.%d.%s.log", globals.gMediaStagePath,
             globals.gMDSDirectory, globals.gMediaId, globals.gMediaUnitName);
    OpenFile terminal{fopen(terminalLog, "r")};
    if (!terminal.fp) {
      formatMessage(MSG_SYSTEM_ERROR, terminalLog);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      status = -25;
    } else if (copyLog(terminal.fp, terminalLog, "xterm") != 0) {
      status = -25;
    }
  }
  return status;
}

int setPrepared() {
  globals.gMediaUnit.amuStatus = AM_UNIT_PREPARED;
  if (amUnitPut(&globals.gMediaUnit, globals.gDbProc1) != 0) return reportLibraryError(-1, amMsg);
  formatMessage(15, globals.gMediaUnitName);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

}  // namespace

int prepMedia(const std::vector<AM_FILE>& files) {
  // No script counts as "none": the unit is marked prepared without a terminal, so no display is
  // needed either.
  const char* script = globals.gScript ? globals.gScript : "none";
  if (strcmp(script, "none") == 0) return setPrepared();
  // xterm cannot open its window without an X display, so this is reported before anything is
  // started.
  if (!getenv("DISPLAY")) {
    formatMessage(-8);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -8;
  }
  std::string stageDir = std::string(globals.gMediaStagePath) + "/" + globals.gMDSDirectory;
  std::string linkDir = std::string(globals.gRetrievalStagePath) + "/" + globals.gMDSDirectory;
  char title[256];
  snprintf(title, sizeof title, "MEDIA PREP    Media ID :  %d    Media Unit Name :  %s",
           globals.gMediaId, globals.gMediaUnitName);
  std::string terminalLog = stageDir + "/MP.XTERM." + std::to_string(globals.gMediaId) + "." +
                            globals.gMediaUnitName + ".log";
  // xterm takes everything after -e as the command to run, so its own options come first. The
  // script receives the remaining words by position, which makes their order part of its
  // interface.
  std::vector<std::string> command = {"xterm",
                                      "-T",
                                      title,
                                      "-n",
                                      "MEDIA PREPARE",
                                      "-e",
                                      script,
                                      globals.gMediaUnitName,
                                      globals.gScriptConfigFPath,
                                      globals.gScriptLogFileName,
                                      stageDir,
                                      linkDir,
                                      terminalLog};
  file_rm(globals.gMediaUnitName);
  // Removes an earlier run's terminal log, so that a failure does not copy old output.
  file_rm(terminalLog.c_str());
  // The 0 used after a signal is not mistaken for success, because stopIfSignalled then exits.
  int commandStatus = globals.gScriptKill ? 0 : execCommand(command);
  stopIfSignalled();
  // The terminal may have run for hours: a connection the server dropped meanwhile is
  // replaced before the unit's row is written or rolled back.
  int connected = checkDbProc(&globals.gDbProc1);
  if (connected != 0) return connected;
  // Reduces "/x/prep" to "prep", the name expected at the start of summary lines. A path ending in
  // a slash is kept whole.
  const char* slash = strrchr(script, '/');
  const char* scriptName = slash && slash[1] ? slash + 1 : script;
  Summary summary;
  // Read even when the command failed, so that its logs are copied before the command's status is
  // returned.
  int logStatus = parseLog(scriptName, &summary);
  if (commandStatus != 0) return commandStatus;
  int rows = static_cast<int>(files.size());
  // The script must have prepared as many files as the unit has: 9 prepared for 10 rows gives -21
  // even if the log itself is consistent.
  if (rows != summary.prepared || logStatus != 0) {
    formatMessage(-21, summary.prepared, rows);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -21;
  }
  return setPrepared();
}
