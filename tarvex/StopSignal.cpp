/*
 * Turns SIGINT and SIGTERM into bytes on a pipe: the handler writes the signal number and wait()
 * reads it back in ordinary thread context. The constructor publishes the write end before it
 * installs the handlers; the destructor puts the old handlers back before it withdraws and closes
 * that end.
 */
#include "StopSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The write end for the handler; -1 when no StopSignal lives.
volatile sig_atomic_t signalPipe = -1;

extern "C" void onStopSignal(int signo) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signo);
  if (signalPipe >= 0) {
    const ssize_t written = ::write(signalPipe, &number, 1);
    (void)written;  // a full pipe already holds a stop
  }
  errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  readEnd_ = ends[0];
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  signalPipe = ends[1];

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &action, &oldInt_) != 0) return;
  if (::sigaction(SIGTERM, &action, &oldTerm_) != 0) {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    return;
  }
  installed_ = true;
}

StopSignal::~StopSignal() {
  if (installed_) {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  const int writeEnd = signalPipe;
  signalPipe = -1;
  if (writeEnd >= 0) ::close(writeEnd);
  if (readEnd_ >= 0) ::close(readEnd_);
}

int StopSignal::wait() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = ::read(readEnd_, &number, 1);
    if (n == 1) return number;
    // An interrupted read brought no number, so it is not a stop.
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}
