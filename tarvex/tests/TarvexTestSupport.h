#ifndef TARVEX_TEST_SUPPORT_H
#define TARVEX_TEST_SUPPORT_H

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>
#include <boost/filesystem.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TarvexConfig;

namespace tarvextest {

namespace fs = boost::filesystem;

// Collects the log lines of every thread of the process (task threads included)
// while it lives; the ACE flags and the backend are process-wide. The backend that
// ACE calls is installed once and never removed, so a task thread still logging
// while a capture ends never reaches a destroyed object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const;
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
  // The number of lines holding part.
  int count(const std::string& part) const;
  void clear();
  void append(const char* line);

 private:
  mutable std::mutex mutex_;
  std::string text_;
  LogCapture* outer_;
  unsigned long oldFlags_;
  unsigned long oldMask_;
};

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& parent = "/tmp");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> entryNames(const fs::path& dir);

// The scheduler's directories under one root, and an INI file naming them.
struct SchedulerDirs {
  explicit SchedulerDirs(const fs::path& root);
  fs::path submission, processing, scheduled, staging, failure;
};

// Every configurable key of [Tarvex] with a usable value for the directories given;
// overrides replace or add keys, an empty override value removes the key.
std::map<std::string, std::string> iniValues(
    const SchedulerDirs& dirs, const std::map<std::string, std::string>& overrides = {});
void writeIni(const fs::path& file, const std::map<std::string, std::string>& values,
              int mode = 0600);
// initConfig with "-c file"; 0 or -1.
int loadConfig(TarvexConfig& config, const fs::path& iniFile);

// Waits up to limit for the condition, checking every 20 ms.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// What a forked child wrote to standard error (ACE's default log output included)
// and how it ended.
struct ChildOutcome {
  int exitStatus;  // -1 when it did not exit normally
  std::string output;
};
// Runs body in a forked child; its result becomes the exit status. Keeps each case
// apart from the process-wide configuration store, which merges what it loads.
ChildOutcome runInChild(const std::function<int()>& body);

}  // namespace tarvextest

#endif
