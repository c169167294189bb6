/*
 * Sets up the surroundings the scheduler tests run in. SchedulerDirs creates the directories,
 * iniValues turns them into configuration keys, writeIni stores these in a file and loadConfig
 * hands that file to TarvexConfig as the command line would. runInChild stands apart: it runs a
 * function in a forked process and brings back its exit status and error output.
 */
#include "TarvexTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "TarvexConfig.h"

namespace testsupport {

SchedulerDirs::SchedulerDirs(const fs::path& root)
    : submission(root / "submission"),
      processing(root / "processing"),
      scheduled(root / "scheduled"),
      staging(root / "staging"),
      failure(root / "failure") {
  // Directories that exist already are accepted, so a second object can be made for the same root.
  for (const fs::path* dir : {&submission, &processing, &scheduled, &staging, &failure})
    fs::create_directories(*dir);
}

std::map<std::string, std::string> iniValues(const SchedulerDirs& dirs,
                                             const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> values = {
      {"ABFileExtension", ".ab"},
      {"SubmissionDir", dirs.submission.string()},
      {"ProcessingDir", dirs.processing.string()},
      {"ScheduledDir", dirs.scheduled.string()},
      {"StagingDir", dirs.staging.string()},
      {"FailureDir", dirs.failure.string()},
      {"LoggingControlFlags", "STDERR|OSTREAM"},
      {"LogMessagePriorities", "DEBUG|INFO|WARNING|ERROR|CRITICAL"},
      {"LogFileName", "tarvex.log"},
      {"DBServer", "DBSRV"},
      {"DBUser", "tarvex"},
      {"DBPassword", "s3cret-value"},
      {"DBTableName", "repq"},
      {"CondorUser", "pipe"},
      {"CondorBaseDir", "/tmp"},
      {"ProcessABCmd", "/bin/true"},
      {"JoinABCmd", "/bin/true"},
      {"CondorSubmitCmd", "/bin/true"},
      {"CondorSubmitDAGCmd", "/bin/true"},
      {"SubmissionDirPollingInterval", "1"},
      {"StagingDirPollingInterval", "1"},
      {"DBProblemPausePeriod", "1"},
      {"NumABParserTaskThreads", "1"},
      {"NumFrameRequestTaskThreads", "1"},
      {"NumFITSExtensions", "1"},
  };
  for (const auto& entry : overrides) {
    // An empty value cannot be written through the overrides, as it stands for a missing key.
    if (entry.second.empty()) {
      values.erase(entry.first);
    } else {
      values[entry.first] = entry.second;
    }
  }
  return values;
}

void writeIni(const fs::path& file, const std::map<std::string, std::string>& values, int mode) {
  std::ostringstream out;
  out << "[Tarvex]\n";
  for (const auto& entry : values) out << entry.first << "=" << entry.second << "\n";
  writeFile(file.string(), out.str());
  ::chmod(file.string().c_str(), static_cast<mode_t>(mode));
}

int loadConfig(TarvexConfig& config, const fs::path& iniFile) {
  std::string program = "tarvex", option = "-c", file = iniFile.string();
  // The arguments need writable char pointers, hence the strings instead of literals; the closing
  // null is not part of the count of 3.
  char* argv[] = {&program[0], &option[0], &file[0], nullptr};
  return config.initConfig(3, argv);
}

ChildOutcome runInChild(const std::function<int()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    const int result = body();
    // _exit does not flush the streams, so this must come first.
    std::cerr.flush();
    ::_exit(result);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  // Reads to the end before waiting: a child that fills the pipe would block, and waitpid with it.
  // The end comes only because the parent has closed its own write end.
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ChildOutcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace testsupport
