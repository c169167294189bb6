/*
 * Starts a program in a child process and collects its exit status.
 */
#include "toolChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

pid_t toolChildStart(char* const* argv, bool search, int failStatus,
                     void (*execFailed)(const char* name)) {
  fflush(nullptr);
  pid_t child = fork();
  if (child != 0) return child;
  // The parent's handlers stop or report the tool, not the child.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (search)
    execvp(argv[0], argv);
  else
    execv(argv[0], argv);
  if (execFailed) {
    execFailed(argv[0]);
    // _exit leaves stdio buffers unwritten, so what execFailed printed is flushed here.
    fflush(nullptr);
  }
  _exit(failStatus);
}

pid_t toolChildWait(pid_t child, int* status) {
  pid_t waited;
  do {
    // EINTR means a signal handler ran while the child was still unreaped, so the wait starts
    // again.
    waited = waitpid(child, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}
