/*
 * Runs one package from command line to stored result in a detached process: packerMain builds it,
 * configures it, executes it and leaves through endProcess. A signal never interrupts this work;
 * it is only noted by a separate thread, and the main thread acts on it where it calls
 * PackerStop::safePoint. From there endOfProgramHandler takes packageMutex, terminates the package
 * and exits, so the main thread must not hold that mutex at a safe point.
 */
#include "PackerProgram.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>

#include "PackerStop.h"
#include "ZelLog.h"

ObsProgPackageSyb* ppackageToBeBuilt = nullptr;
std::mutex packageMutex;

namespace {

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signalNum : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&signals, signalNum);
  return signals;
}

// Relies on the signals being blocked already: an unblocked one would take its default action
// instead of reaching sigwait. The loop has no exit; the thread lasts as long as the process.
void takeSignals() {
  const sigset_t signals = terminationSignals();
  for (;;) {
    int signalNum = 0;
    if (sigwait(&signals, &signalNum) == 0) PackerStop::request(signalNum);
  }
}

// The process state may be damaged: no database or file work, only the report.
extern "C" void faultHandler(int) {
  // A handler may interrupt code that holds a stream or heap lock, so only write and _exit are
  // used. The - 1 leaves out the closing null character.
  static const char TEXT[] = "End of operation failed\n";
  ssize_t written = ::write(STDOUT_FILENO, TEXT, sizeof TEXT - 1);
  (void)written;
  ::_exit(0);
}

}  // namespace

void installSignalHandlers() {
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = faultHandler;
  sigemptyset(&action.sa_mask);
  for (int signalNum : {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS})
    sigaction(signalNum, &action, nullptr);
  PackerStop::setHandler(endOfProgramHandler);
  std::thread(takeSignals).detach();
}

int runEndOfProgramSequence() {
  // The store below passes safe points itself; the sequence runs once.
  PackerStop::setHandler(nullptr);
  std::lock_guard<std::mutex> lock(packageMutex);
  std::cout << "End of Program requested" << std::endl;
  std::cout << "Data storage being performed, please wait" << std::endl;
  ZEL_LOG_INFO("End of Program requested");
  ZEL_LOG_INFO("Data storage being performed, please wait");
  // With no package the test short-circuits, so the failure report and -1 follow.
  if (ppackageToBeBuilt && ppackageToBeBuilt->terminate() == 0) {
    ZEL_LOG_INFO("End of operation successfully performed");
    std::cout << "End of operation successfully performed" << std::endl;
    return 0;
  }
  ZEL_LOG_ERROR("End of operation failed");
  std::cout << "End of operation failed" << std::endl;
  return -1;
}

void endOfProgramHandler(int) {
  runEndOfProgramSequence();
  endProcess(0);
}

void endProcess(int status) {
  std::cout.flush();
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  // The pool's reaper may still log: holding the log's lock keeps the stream whole
  // while it is flushed; the process ends here.
  log->acquire();
  if (log->msg_ostream() != nullptr) log->msg_ostream()->flush();
  // _exit skips destructors and stdio's own flushing, so buffered output would be lost without
  // this.
  std::fflush(nullptr);
  ::_exit(status);
}

int packerMain(int argc, char** argv) {
  // Precedes installSignalHandlers because daemon forks and only the calling thread survives a
  // fork. The arguments keep the working directory and the standard streams, so later std::cout
  // output still has a target.
  if (::daemon(1, 1) != 0) {
    ZEL_LOG_ERROR("Could not start daemon");
    return 0;
  }
  installSignalHandlers();
  std::unique_ptr<PackageConfig> config;
  try {
    config = std::make_unique<PackageConfig>(argc, const_cast<const char**>(argv));
    {
      std::lock_guard<std::mutex> lock(packageMutex);
      ppackageToBeBuilt = new ObsProgPackageSyb(*config);
    }
    // Outside the locked block on purpose: the handler locks packageMutex on this same thread, and
    // a std::mutex is not recursive.
    PackerStop::safePoint();
    if (ppackageToBeBuilt->configure() != 0) {
      std::cout << "Configuration failed" << std::endl;
    } else {
      std::cout << "Configuration succeeded" << std::endl;
      PackerStop::safePoint();
      if (ppackageToBeBuilt->execute() < 0) ZEL_LOG_ERROR("Operation perform on package failed");
    }
  } catch (const std::string& text) {
    ZEL_LOG_ERROR("Operation perform on package failed : %s", text.c_str());
  } catch (const std::exception& e) {
    ZEL_LOG_ERROR("Operation perform on package failed : %s", e.what());
  }
  // Also reached after a caught exception; a stop pending here still finds the package if it was
  // built.
  PackerStop::safePoint();
  config.reset();
  {
    std::lock_guard<std::mutex> lock(packageMutex);
    // Null when construction threw, which delete accepts.
    delete ppackageToBeBuilt;
    ppackageToBeBuilt = nullptr;
  }
  // A signal from here on finds no package: "End of operation failed".
  PackerStop::safePoint();
  endProcess(0);
}
