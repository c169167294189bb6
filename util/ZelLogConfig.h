#pragma once

#include <string>

// Turns a program's logging settings into one service directive that loads ACE's
// logging strategy (where lines go, priority mask, log file, size-based rotation).
// A program fills it once at start-up and calls configure() before other threads log.
class ZelLogConfig {
 public:
  ZelLogConfig();

  void setCtrlFlags(const std::string& ctrlFlags) { ctrlFlags_ = ctrlFlags; }
  void setInterval(int interval) { interval_ = interval; }
  void setMaxFileSize(int maxFileSize) { maxFileSize_ = maxFileSize; }
  void setProgramName(const std::string& programName) { programName_ = programName; }
  void setMaxNumFiles(int maxNumFiles) { maxNumFiles_ = maxNumFiles; }
  void setPriority(const std::string& priority) { priority_ = priority; }
  void setFileName(const std::string& fileName) { fileName_ = fileName; }

  // The option string of the set fields (" -f ...", " -i ...", ...), empty when none.
  std::string optionString() const;

  // 0 when the logging strategy was loaded; -1 when nothing is set, a text setting
  // holds a double quote, line end or NUL, or the directive is refused. When both a
  // check interval and a size limit are set, the reactor loop that drives rotation is
  // started (once per process); -1 also when that thread cannot be started.
  int configure();

  // Starts one thread that owns ACE's singleton reactor and runs its event loop until
  // endReactorEventLoop(). Does nothing when the loop already runs. 0, or -1 after
  // the ERROR line "Error spawning reactor.".
  static int runReactorEventLoop();
  // Ends that loop and waits for its thread (unless called from it). Always 0. Also
  // runs at process exit, so a rotating program can simply return from main.
  static int endReactorEventLoop();

 private:
  std::string ctrlFlags_;
  int interval_;
  int maxFileSize_;
  std::string programName_;
  int maxNumFiles_;
  std::string priority_;
  std::string fileName_;
};
