// Runs one command line through /bin/sh and keeps its exit status and output, within
// the calling thread's time limit (RCPW::setTimeOut).
#pragma once

class vemsShellCommand {
 public:
  explicit vemsShellCommand(const char* cmd);
  ~vemsShellCommand();
  vemsShellCommand(const vemsShellCommand&) = delete;
  vemsShellCommand& operator=(const vemsShellCommand&) = delete;

  int status() const { return status_; }
  const char* stdOut() const { return stdOut_; }
  const char* stdErr() const { return stdErr_; }

  // The calling thread's limit: seconds from now, or 0 for none.
  static void setThreadTimeOut(unsigned seconds);
  static void unsetThreadTimeOut();

 private:
  int status_;
  char* stdOut_;
  char* stdErr_;
};
