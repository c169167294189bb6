/*
 * Starts a program by fork and execv and hands back its wait status.
 */
#include "PelliskTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

int runFgWrite(const std::string& path, const std::vector<std::string>& args) {
  // The pointers refer to the strings of path and args, which outlive the call; execv needs the
  // closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Buffered output would otherwise be written twice, once by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::printf("ERROR: Could not start %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (pid == 0) {
    execv(path.c_str(), argv.data());
    // Reached only when execv failed; _exit skips the exit handlers and stream flushing inherited
    // from the parent. The caller then typically sees the raw status 32512 (127 * 256).
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::printf("ERROR: Could not wait for %s: %s\n", path.c_str(), std::strerror(errno));
      return -1;
    }
  }
  return status;
}
