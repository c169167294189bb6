/*
 * Runs the simulator binary as a child process, either for one pass whose exit status is returned
 * or as a polling process tied to an object's life. Both build their arguments with the same
 * helper and launch through start.
 */
#include "TapeSystemSim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

pid_t start(std::vector<std::string> args) {
  std::vector<char*> argv;
  // These pointers refer into args, the function's own copy, which lives until execv has used
  // them.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  return pid;
}

std::vector<std::string> arguments(const std::string& base, const std::vector<std::string>& extra) {
  std::vector<std::string> args{TapeSystemSim::binary(), "--base", base};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

namespace TapeSystemSim {

std::string binary() { return TAPE_SYSTEM_SIM_BIN; }

int runOnce(const std::string& base, const std::vector<std::string>& extraOptions) {
  std::vector<std::string> args = arguments(base, extraOptions);
  args.push_back("--once");
  const pid_t pid = start(args);
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

Process::Process(const std::string& base, const std::vector<std::string>& extraOptions) {
  std::vector<std::string> args = arguments(base, extraOptions);
  // Added after the extra options, so this interval wins over a --poll among them.
  args.push_back("--poll");
  args.push_back("0.05");
  pid_ = start(args);
  if (pid_ < 0) throw std::runtime_error("cannot start the tape system simulator");
}

Process::~Process() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace TapeSystemSim
