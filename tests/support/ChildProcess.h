// A child process started from an argument vector (no shell), with its standard
// input fed from a string and its output captured to a file. Killed and reaped on
// destruction if still running.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  struct Options {
    std::string stdinText;   // written to the child's stdin, which is then closed
    std::string outputPath;  // stdout and stderr go here; empty: /dev/null
    std::string errorPath;   // stderr apart from stdout; empty: with stdout
    // Set on top of this process's environment; names in unsetEnvironment are removed.
    std::map<std::string, std::string> environment;
    std::vector<std::string> unsetEnvironment;
    std::string workingDirectory;  // empty: this process's
    // Keep the child's stdin open after stdinText until stop(): a lifeline that
    // closes by itself when this process dies, however it dies.
    bool keepStdinOpen = false;
  };

  // Throws std::runtime_error when fork/exec fails.
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends SIGTERM, waits up to `graceMs`, then SIGKILL. Returns the wait status.
  int stop(int graceMs = 5000);
  // Waits up to `timeoutMs` for the exit; returns the exit code, -1 on a signal,
  // throws on timeout (after killing the child).
  int wait(int timeoutMs = 30000);
  // The same, but returns the whole wait status (WIFSIGNALED, WTERMSIG, ...).
  int waitStatus(int timeoutMs = 30000);

 private:
  bool reap(int& status, int timeoutMs);

  void closeStdin();

  pid_t pid_ = -1;
  int stdin_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs a program to completion and returns its exit code; output captured in *output.
int runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
               std::string* output, int timeoutMs = 30000);

}  // namespace testsupport
