// The night log of a task, its receivers of libmerrow's texts, and the command runner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "RCPW.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsShellCommand.h"
#include "zellog.h"

namespace {

constexpr size_t FILTER_SIZE = 256;
constexpr size_t FORWARD_LIMIT = 160;
constexpr unsigned COMMAND_TIME_OUT = 1800;

// Process-wide log state: the open log (standard output until a file is opened) and
// the name of the file in use.
FILE* logFile = stdout;
std::string logName;
std::recursive_mutex logMutex;

// The repeated-message filter, one per stream.
struct RepeatFilter {
  char previous[FILTER_SIZE + 1] = "";
  int count = 0;
};
RepeatFilter messageFilter, errorFilter;

void writeLine(const char* level, const char* msg) {
  std::fprintf(logFile, "%s [%s] %s\n", TimeStamp().getTime(), level, msg);
  std::fflush(logFile);
}

std::string firstLine(const char* msg, size_t limit) {
  std::string text(msg);
  size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline);
  if (text.size() > limit) text.resize(limit);
  return text;
}

void forwardMessage(const char* msg) {
  const std::string text = firstLine(msg, FORWARD_LIMIT);
  if (std::strstr(msg, "WARNING") != nullptr) {
    int saved = zellogGetDefaultPriority();
    zellogSetDefaultPriority(ZELLOG_WARNING);
    zellogMessage("%s", text.c_str());
    zellogSetDefaultPriority(saved);
  } else {
    zellogMessage("%s", text.c_str());
  }
}

// True when msg repeats the previous one of its stream (and is to be dropped).
bool isRepeat(RepeatFilter& filter, const char* msg) {
  if (std::strncmp(filter.previous, msg, FILTER_SIZE) == 0) {
    ++filter.count;
    return true;
  }
  std::snprintf(filter.previous, sizeof filter.previous, "%s", msg);
  if (filter.count > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "The previous message was repeated %d times\n", filter.count);
    filter.count = 0;
    forwardMessage(line);
    writeLine("INFO", line);
  }
  return false;
}

// Lines held while a refused message is retried; per thread, as only the poll's
// thread holds them. Bounded: a handler that logs in a loop must not grow it.
constexpr size_t HELD_LINES_MAX = 100;
struct HeldLines {
  bool holding = false;
  std::vector<std::pair<bool, std::string>> lines;  // error?, text
};
thread_local HeldLines held;

// True when msg is held back rather than written now.
bool holdLine(bool isError, const char* msg) {
  if (!held.holding) return false;
  if (held.lines.size() < HELD_LINES_MAX) held.lines.emplace_back(isError, msg);
  return true;
}

// An object's destructor takes them away; each new object's log puts them back.
void installReceivers() {
  set_error_handler(&RCPW::log_error_);
  set_log_message_handler(&RCPW::log_message_);
}

// True when path names the file that stream has open.
bool isOpenFile(FILE* stream, const std::string& path) {
  if (stream == stdout || stream == stderr) return false;
  struct stat open, named;
  return ::fstat(::fileno(stream), &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void followNight() {
  if (RCPW* object = RCPW::rcpw()) object->openLogfile();
}

}  // namespace

std::string RCPW::currentLogFile() { return logName; }

void RCPW::initLogMutex() {}

void RCPW::lockLogMutex() { logMutex.lock(); }

void RCPW::unlockLogMutex() { logMutex.unlock(); }

int RCPW::openLogfile() {
  // A failure to open is reported through the log, which reopens it: no recursion.
  static thread_local bool opening = false;
  if (opening) return 0;
  opening = true;
  int rc = openLogfileOnce();
  opening = false;
  return rc;
}

int RCPW::openLogfileOnce() {
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetLowestLoggedPriority(ZELLOG_INFO);
  // Log lines are Info, those with "WARNING" Warning, whatever liblog's own default.
  zellogSetDefaultPriority(ZELLOG_INFO);
  zellogSetDefaultComponent(name_);
  if (std::strcmp(logpath_, "-") == 0) {
    if (logFile != stdout && logFile != stderr) std::fclose(logFile);
    logFile = stdout;
    installReceivers();
    return 0;
  }
  std::string name = std::string(logpath_) + "/" + logname_;
  if (daemon_) name += std::string(".") + TimeStamp().getNight();
  // Reopened at every line only when the name changed or the path no longer leads to
  // the open file (moved or removed by hand): an open and a close a line were a good
  // part of a frame's cost in a busy server.
  if (name == logName && isOpenFile(logFile, name)) {
    installReceivers();
    return 0;
  }
  if (logFile != stdout && logFile != stderr) std::fclose(logFile);
  logFile = std::fopen(name.c_str(), "a");
  if (logFile == nullptr) {
    logFile = stdout;
    return sys_error("can't open log file: ", name.c_str());
  }
  installReceivers();
  if (logName.empty()) logName = name;
  if (name != logName) {
    const std::string old = logName;
    if (FILE* previous = std::fopen(old.c_str(), "a")) {
      std::fprintf(previous, "[INFO] %s: Closing the current log file and opening %s\n", name_,
                   fileBasename(name.c_str()));
      std::fclose(previous);
    }
    logName = name;
    transferLogfile(old.c_str());
  }
  return 0;
}

void RCPW::storeErrorMsg(const char* msg) {
  std::strncpy(errorMsg_, msg, sizeof errorMsg_ - 1);
  errorMsg_[sizeof errorMsg_ - 1] = '\0';
}

void RCPW::holdLogLines() {
  held.lines.clear();
  held.holding = true;
}

void RCPW::releaseLogLines(bool write) {
  held.holding = false;
  std::vector<std::pair<bool, std::string>> lines;
  lines.swap(held.lines);
  if (!write) return;
  for (const auto& line : lines) {
    if (line.first)
      log_error_(line.second.c_str());
    else
      log_message_(line.second.c_str());
  }
}

void RCPW::log_message_(const char* msg) {
  if (holdLine(false, msg)) return;
  const bool threads = usePthreads();
  std::unique_lock<std::recursive_mutex> guard(logMutex, std::defer_lock);
  if (threads) {
    guard.lock();
  } else if (isRepeat(messageFilter, msg)) {
    return;
  }
  forwardMessage(msg);
  followNight();
  writeLine("INFO", msg);
}

void RCPW::log_error_(const char* msg) {
  if (holdLine(true, msg)) return;
  const bool threads = usePthreads();
  std::unique_lock<std::recursive_mutex> guard(logMutex, std::defer_lock);
  if (threads) {
    guard.lock();
  } else if (isRepeat(errorFilter, msg)) {
    return;
  }
  zellogErrorMessage("%s", firstLine(msg, std::string::npos).c_str());
  if (RCPW* object = RCPW::rcpw()) object->storeErrorMsg(msg);
  followNight();
  writeLine("ERROR", msg);
}

void RCPW::setTimeOut(unsigned seconds) { vemsShellCommand::setThreadTimeOut(seconds); }

void RCPW::unsetTimeOut() { vemsShellCommand::unsetThreadTimeOut(); }

int RCPW::runCommand(const char* cmd) {
  if (verbose_ >= 2) log_message("%s: exec %s", name_, cmd);
  setTimeOut(COMMAND_TIME_OUT);
  vemsShellCommand command(cmd);
  unsetTimeOut();
  int result = command.status() != 0 ? 1 : 0;
  const char* err = command.stdErr();
  if (err != nullptr && std::strlen(err) > 1) {
    fmt_error("error executing command: %s: %.600s", cmd, err);
    result = 1;
  }
  return result;
}
