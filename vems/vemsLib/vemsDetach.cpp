/*
 * Forks twice, so that the caller reaps a short-lived child while the grandchild carries on as the
 * worker. The worker flag and the owned path are globals that each process has its own copy of
 * after fork. The exit functions read that path to remove the file before _exit.
 */
#include "vemsDetach.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "merrowMessages.h"

namespace {

// Process-wide by nature: set once in the worker right after its fork.
volatile sig_atomic_t inWorker = 0;
char ownedFile[4096] = "";

void reportForkFailure(const char* name, const char* what) {
  // Saved first, since later calls may change errno.
  const int err = errno;
  fmt_error("%s: %s failed because of %d: %s", name, what, err, std::strerror(err));
}

}  // namespace

bool vemsForkDetached(const char* name, const char* what) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    reportForkFailure(name, what);
    return false;
  }
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      fmt_error("%s: Wait for the first child failed because of %d: %s", name, err,
                std::strerror(err));
      break;
    }
    return false;
  }
  const pid_t grandchild = ::fork();
  if (grandchild > 0) ::_exit(0);
  inWorker = 1;
  // A worker started from another worker inherits its path and would otherwise delete that
  // worker's file.
  ownedFile[0] = '\0';
  if (grandchild < 0) reportForkFailure(name, what);
  return true;
}

bool vemsInDetachedWorker() { return inWorker != 0; }

void vemsWorkerOwns(const char* path) {
  std::snprintf(ownedFile, sizeof ownedFile, "%s", path ? path : "");
}

void vemsChildExit(int status) {
  std::fflush(nullptr);
  vemsChildExitOnSignal(status);
}

void vemsChildExitOnSignal(int status) {
  if (ownedFile[0] != '\0') ::unlink(ownedFile);
  ::_exit(status);
}
