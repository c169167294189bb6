// The scheduler's own test helpers: its directories, INI files and configuration,
// and a run in a child process; the general ones come from testsupport.
#pragma once

#include <boost/filesystem.hpp>

#include <functional>
#include <map>
#include <string>

#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "WaitFor.h"

class TarvexConfig;

namespace testsupport {

namespace fs = boost::filesystem;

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

// What a forked child wrote to standard error (ACE's default log output included)
// and how it ended.
struct ChildOutcome {
  int exitStatus;  // -1 when it did not exit normally
  std::string output;
};
// Runs body in a forked child; its result becomes the exit status. Keeps each case
// apart from the process-wide configuration store, which merges what it loads.
ChildOutcome runInChild(const std::function<int()>& body);

}  // namespace testsupport
