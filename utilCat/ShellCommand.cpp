#include "ShellCommand.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

[[noreturn]] void runChild(const char* command, int outFd, int errFd) {
  // Only async-signal-safe calls between fork and exec.
  if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) _exit(EXEC_FAILED);
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(EXEC_FAILED);
}

// Reads both pipes until both reach end of file. False when poll or read fails, or
// when a signal interrupts the wait in interruptible mode.
bool drain(Fd& outFd, Fd& errFd, std::string& out, std::string& err, bool interruptible) {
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
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR && !interruptible) continue;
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

bool waitChild(pid_t pid, int& waitStatus, bool interruptible) {
  for (;;) {
    if (::waitpid(pid, &waitStatus, 0) == pid) return true;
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
    : status_(0), stdOut_(nullptr), stdErr_(nullptr), killedPid_(0) {
  if (command == nullptr) {
    status_ = error("ShellCommand: no command given", "", 0);
    return;
  }
  run(command, mode);
}

ShellCommand::~ShellCommand() {
  std::free(stdOut_);
  std::free(stdErr_);
}

void ShellCommand::run(const char* command, WaitMode mode) {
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
  if (pid == 0) runChild(command, outWrite.get(), errWrite.get());

  outWrite.reset();
  errWrite.reset();
  const bool interruptible = mode == WAIT_INTERRUPTIBLE;
  std::string out, err;
  int waitStatus = 0;
  if (!drain(outRead, errRead, out, err, interruptible) ||
      !waitChild(pid, waitStatus, interruptible)) {
    status_ = sys_error("error waiting for process", "");
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGKILL);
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
