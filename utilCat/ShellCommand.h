// Runs one command line through /bin/sh in a child process and keeps its exit status
// and everything it wrote to standard output and standard error.
//
// Both pipes are read to their end while the command runs, so a command may write
// any amount of output. The exit status is the command's exit code, 128 plus the
// signal number for a command ended by a signal, and 127 when the shell could not be
// started. A step that fails (pipe, fork, wait) is reported through sys_error() and
// its status kept instead; the texts then stay null.
#pragma once

#include <sys/types.h>

class ShellCommand {
 public:
  // How a signal caught by the process while the command runs is treated.
  enum WaitMode {
    // Go on waiting: the default.
    WAIT_RESTART,
    // End the wait as failed ("error waiting for process") and kill the command: for
    // callers that bound a command's run time with an alarm.
    WAIT_INTERRUPTIBLE
  };

  explicit ShellCommand(const char* command, WaitMode mode = WAIT_RESTART);
  // Runs the command with a limit of timeoutSeconds (> 0) of the calling thread's
  // time: the command runs in its own process group, and when the limit passes
  // onTimeout (if any) is called, the group is sent SIGTERM and then SIGKILL and the
  // wait fails as above ("error waiting for process"). No alarm and no signal
  // disposition of the process is used, so threads each keep their own limit.
  ShellCommand(const char* command, double timeoutSeconds, void (*onTimeout)());
  ~ShellCommand();
  ShellCommand(const ShellCommand&) = delete;
  ShellCommand& operator=(const ShellCommand&) = delete;

  int status() const { return status_; }
  const char* stdOut() const { return stdOut_; }
  const char* stdErr() const { return stdErr_; }
  // The process id of a command that was killed because its wait failed, else 0.
  pid_t killedPid() const { return killedPid_; }
  // True when the command was killed because its time limit passed.
  bool timedOut() const { return timedOut_; }

 private:
  void run(const char* command, WaitMode mode, double timeoutSeconds, void (*onTimeout)());

  int status_;
  char* stdOut_;
  char* stdErr_;
  pid_t killedPid_;
  bool timedOut_;
};
