#include "ShellCommand.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "merrowMessages.h"

namespace {

// Exit code of a child whose shell could not be started, as shells use for a
// command that cannot be found.
constexpr int EXEC_FAILED = 127;

class Fd {
 public:
  Fd() = default;
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void set(int fd) {
    reset();
    fd_ = fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Close-on-exec, so that a command started concurrently by another thread does not
// inherit our ends and keep the pipes open.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.set(fds[0]);
  writeEnd.set(fds[1]);
  return true;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(): -1 without one, at least 0.
int remainingMs(bool hasDeadline, Clock::time_point deadline) {
  if (!hasDeadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

[[noreturn]] void runChild(const char* command, int outFd, int errFd, bool ownGroup) {
  // Only async-signal-safe calls between fork and exec.
  if (ownGroup) ::setpgid(0, 0);
  if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) _exit(EXEC_FAILED);
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(EXEC_FAILED);
}

// Reads both pipes until both reach end of file. False when poll or read fails, or
// when a signal interrupts the wait in interruptible mode.
// A deadline that passes sets timedOut and ends the drain as failed.
bool drain(Fd& outFd, Fd& errFd, std::string& out, std::string& err, bool interruptible,
           bool hasDeadline, Clock::time_point deadline, bool& timedOut) {
  Fd* fds[2] = {&outFd, &errFd};
  std::string* texts[2] = {&out, &err};
  char buffer[65536];
  while (outFd.get() >= 0 || errFd.get() >= 0) {
    pollfd polled[2];
    for (int i = 0; i < 2; ++i) {
      polled[i].fd = fds[i]->get();  // a negative fd is ignored by poll
      polled[i].events = POLLIN;
      polled[i].revents = 0;
    }
    int ready = ::poll(polled, 2, remainingMs(hasDeadline, deadline));
    if (ready < 0) {
      if (errno == EINTR && !interruptible) continue;
      return false;
    }
    if (ready == 0 && hasDeadline && Clock::now() >= deadline) {
      timedOut = true;
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].revents == 0) continue;
      ssize_t n = ::read(fds[i]->get(), buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        fds[i]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        return false;
      } else if (errno == EINTR && interruptible) {
        return false;
      }
    }
  }
  return true;
}

bool waitChild(pid_t pid, int& waitStatus, bool interruptible, bool hasDeadline,
               Clock::time_point deadline, bool& timedOut) {
  for (;;) {
    // With a deadline: the command may have closed its output and still run.
    pid_t got = ::waitpid(pid, &waitStatus, hasDeadline ? WNOHANG : 0);
    if (got == pid) return true;
    if (got == 0) {
      if (Clock::now() >= deadline) {
        timedOut = true;
        return false;
      }
      ::usleep(5000);
      continue;
    }
    if (errno != EINTR || interruptible) return false;
  }
}

int exitCode(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return waitStatus;
}

char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

ShellCommand::ShellCommand(const char* command, WaitMode mode)
    : status_(0), stdOut_(nullptr), stdErr_(nullptr), killedPid_(0), timedOut_(false) {
  if (command == nullptr) {
    status_ = error("ShellCommand: no command given", "", 0);
    return;
  }
  run(command, mode, 0, nullptr);
}

ShellCommand::ShellCommand(const char* command, double timeoutSeconds, void (*onTimeout)())
    : status_(0), stdOut_(nullptr), stdErr_(nullptr), killedPid_(0), timedOut_(false) {
  if (command == nullptr) {
    status_ = error("ShellCommand: no command given", "", 0);
    return;
  }
  run(command, WAIT_RESTART, timeoutSeconds, onTimeout);
}

ShellCommand::~ShellCommand() {
  std::free(stdOut_);
  std::free(stdErr_);
}

void ShellCommand::run(const char* command, WaitMode mode, double timeoutSeconds,
                       void (*onTimeout)()) {
  const bool hasDeadline = timeoutSeconds > 0;
  const Clock::time_point deadline =
      hasDeadline ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeoutSeconds))
                  : Clock::time_point();
  Fd outRead, outWrite, errRead, errWrite;
  if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
    status_ = sys_error("coudn't create pipe", "");
    return;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    status_ = sys_error("could not fork process", "");
    return;
  }
  if (pid == 0) runChild(command, outWrite.get(), errWrite.get(), hasDeadline);
  // Also in the parent, so that the group exists before any kill below.
  if (hasDeadline) ::setpgid(pid, pid);

  outWrite.reset();
  errWrite.reset();
  const bool interruptible = mode == WAIT_INTERRUPTIBLE;
  std::string out, err;
  int waitStatus = 0;
  bool timedOut = false;
  if (!drain(outRead, errRead, out, err, interruptible, hasDeadline, deadline, timedOut) ||
      !waitChild(pid, waitStatus, interruptible, hasDeadline, deadline, timedOut)) {
    if (timedOut) {
      timedOut_ = true;
      if (onTimeout != nullptr) onTimeout();
      errno = ETIMEDOUT;
    }
    status_ = sys_error("error waiting for process", "");
    const pid_t target = hasDeadline ? -pid : pid;
    ::kill(target, SIGTERM);
    ::kill(target, SIGKILL);
    killedPid_ = pid;
    // Reap it, so that no zombie is left behind.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  status_ = exitCode(waitStatus);
  stdOut_ = copyText(out);
  stdErr_ = copyText(err);
  if (status_ != 0 && stdErr_ != nullptr) error(stdErr_, "", 0);
}
