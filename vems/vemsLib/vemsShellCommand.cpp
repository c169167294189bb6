/*
 * Turns the calling thread's deadline into a time limit for ShellCommand and keeps copies of its
 * results until destruction. The deadline is a fixed moment, so successive commands share the time
 * left: after 40 of 60 seconds the next one gets 20. Setting 0 seconds removes the limit.
 */
#include "vemsShellCommand.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ShellCommand.h"
#include "merrowMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

// A deadline per thread: the server forwards with threads, and each delivery keeps
// its own limit.
thread_local bool hasDeadline = false;
thread_local Clock::time_point deadline;

void reportTimeOut() {
  log_message("Wait for termination of data transfer or post-command timed out");
}

char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

}  // namespace

void vemsShellCommand::setThreadTimeOut(unsigned seconds) {
  hasDeadline = seconds > 0;
  deadline = Clock::now() + std::chrono::seconds(seconds);
}

void vemsShellCommand::unsetThreadTimeOut() { hasDeadline = false; }

vemsShellCommand::vemsShellCommand(const char* cmd)
    : status_(0), stdOut_(nullptr), stdErr_(nullptr) {
  double limit = 0;
  if (hasDeadline) {
    limit = std::chrono::duration<double>(deadline - Clock::now()).count();
    // A limit of 0 is what a thread without a deadline passes, so an expired one needs a small
    // positive value.
    if (limit <= 0) limit = 0.001;  // already past: killed at once
  }
  ShellCommand command(cmd, limit, &reportTimeOut);
  status_ = command.status();
  // Copied because command ends with this constructor.
  stdOut_ = copy(command.stdOut());
  stdErr_ = copy(command.stdErr());
  if (command.killedPid() != 0)
    log_message("Killed process %d", static_cast<int>(command.killedPid()));
}

vemsShellCommand::~vemsShellCommand() {
  std::free(stdOut_);
  std::free(stdErr_);
}
