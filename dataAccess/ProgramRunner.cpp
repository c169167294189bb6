/*
 * Starts a program from a word list with the caller's environment, blocks until it ends and hands
 * back its raw wait status.
 */
#include "ProgramRunner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

int ProgramRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; without the retry the child would stay unreaped and its
  // status be lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child that could not exec ends with 127; posix_spawnp normally reports it.
  return status;
}

std::string ProgramRunner::commandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
}
