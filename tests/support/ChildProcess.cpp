/*
 * Runs a program with its input, output and environment under control, and makes sure it is
 * collected afterwards. The constructor forks, feeds the input text and returns while the child
 * may still be running. Every later question about the child goes through reap(), which calls
 * waitpid and keeps the status once it has it, so running(), stop() and the wait methods can be
 * called in any order and repeatedly. runProgram() wraps the whole sequence for a single command.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "Files.h"
#include "TempDir.h"

extern char** environ;

namespace testsupport {

namespace {

// Later steps win: the inherited variables come first, then the options' values, then the
// removals, so a name both set and unset ends up absent. Only the first "=" separates, so "A=b=c"
// gives A the value "b=c".
std::vector<std::string> childEnvironment(const ChildProcess::Options& options) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : options.environment) merged[name] = value;
  for (const auto& name : options.unsetEnvironment) merged.erase(name);
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) throw std::invalid_argument("empty argument vector");
  // All strings and pointer arrays are built before the fork, since allocating memory in the child
  // is not async-signal-safe. execve does not search PATH, so the first argument must be a path.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string out = options.outputPath.empty() ? "/dev/null" : options.outputPath;
  const std::string& err = options.errorPath;
  std::vector<std::string> envTexts = childEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : envTexts) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2];
  // Close-on-exec drops the child's own copy of the write end; with it open, the child would never
  // see the end of its input. The dup2 copy on descriptor 0 does not inherit the flag.
  if (::pipe2(in, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) ::_exit(126);
    int errFd = err.empty() ? fd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (errFd < 0) ::_exit(126);
    // The output files are already open, so their relative paths refer to the parent's directory,
    // while a relative program path is looked up in the new one.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
      ::_exit(126);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  // A child that exits without reading must not kill us with SIGPIPE.
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &old);
  size_t off = 0;
  // A write may take only part of the text, so the loop continues from off. If the child has
  // closed its input, the rest is dropped without an error.
  while (off < options.stdinText.size()) {
    ssize_t n = ::write(in[1], options.stdinText.data() + off, options.stdinText.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  // Close-on-exec, so that no other child inherits the lifeline.
  stdin_ = in[1];
  if (!options.keepStdinOpen) closeStdin();
}

void ChildProcess::closeStdin() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) stop(2000);
  closeStdin();
}

// Returns false only on timeout. The deadline is checked after waitpid, so a timeout of 0 still
// makes one check.
bool ChildProcess::reap(int& status, int timeoutMs) {
  if (reaped_) {
    status = status_;
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pid_t r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status = status_;
      return true;
    }
    if (r < 0 && errno != EINTR) {
      reaped_ = true;
      status = status_ = 0;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool ChildProcess::running() {
  int status;
  return !reap(status, 0);
}

int ChildProcess::stop(int graceMs) {
  int status = 0;
  closeStdin();
  // A child that has already ended is collected here with its own status, and no signal goes to a
  // process id that may since belong to another process.
  if (reap(status, 0)) return status;
  ::kill(pid_, SIGTERM);
  if (reap(status, graceMs)) return status;
  ::kill(pid_, SIGKILL);
  reap(status, 60000);
  return status;
}

// On timeout the child is stopped before the exception leaves. The result is the raw wait status;
// wait() turns it into the exit code, or -1 if a signal ended the child.
int ChildProcess::waitStatus(int timeoutMs) {
  int status = 0;
  if (!reap(status, timeoutMs)) {
    stop(100);
    throw std::runtime_error("child process did not finish in time");
  }
  return status;
}

int ChildProcess::wait(int timeoutMs) {
  const int status = waitStatus(timeoutMs);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
               std::string* output, int timeoutMs) {
  // Declared before the child, the directory is removed after it. Output goes to a file and not a
  // pipe, so a large amount cannot block the child.
  TempDir dir("run");
  ChildProcess::Options options;
  options.stdinText = stdinText;
  options.outputPath = dir.file("output");
  ChildProcess child(argv, options);
  int code = child.wait(timeoutMs);
  if (output) *output = readFile(options.outputPath);
  return code;
}

}  // namespace testsupport
