// SIGINT and SIGTERM turned into something the main thread waits for.
#pragma once

#include <signal.h>

// While it lives, SIGINT and SIGTERM only write their number to a pipe that wait()
// reads. The handler is the one thing that runs in whichever thread the signal
// hits; SA_RESTART keeps that thread's calls going, and the children the tasks start
// get the default actions back at exec. One per process: the handler's pipe is
// process-wide.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // False when the pipe or the handlers could not be set up (errno tells why).
  bool installed() const { return installed_; }
  // Blocks until SIGINT or SIGTERM arrives; its number, or -1 when reading fails.
  int wait();

 private:
  int readEnd_ = -1;
  bool installed_ = false;
  struct sigaction oldInt_;
  struct sigaction oldTerm_;
};
