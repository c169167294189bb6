// zellogd: moves the messages the system logger writes into a FIFO into the log
// database's table. The parent checks its settings and keeps one worker process alive;
// the worker files what the FIFO holds, one batch at a time, and rests a second
// whenever the FIFO is empty.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "LogUpdate.h"
#include "SyslogMessageForwarder.h"
#include "TimeStamp.h"
#include "WorkerExit.h"
#include "ZellogdCommandLine.h"
#include "ZellogdWorker.h"

namespace {

using Settings = ZellogdSettings;

std::ostream& errorLine() { return zellogdErrorLine(); }

std::string errnoText(int error) { return std::to_string(error) + " " + std::strerror(error); }

// Uses a forwarder of its own that lives only for this call; runWorker builds another for the real
// reading. 0 means the FIFO could be opened.
int testPipe(const char* path) {
  SyslogMessageForwarder forwarder(0, 0, path);
  return forwarder.openForReceiving();
}

// Must not return: the child would otherwise fall back into main's loop and fork workers itself.
// Each failure ends the process through workerExit, and main then starts a new worker.
[[noreturn]] void runWorker(const Settings& s) {
  SyslogMessageForwarder forwarder(0, 0, s.fifoPath.c_str());
  if (forwarder.openForReceiving() != 0) {
    errorLine() << " error: failed to open " << s.fifoPath << " for reading." << std::endl;
    workerExit(6);
  }
  // Runs only after the FIFO is open, so the restarted logger finds a reader on it. The result -1
  // means no child process could be made or waited for; the command's own exit status is not
  // looked at.
  if (std::system(s.syslogCommand.c_str()) == -1) {
    errorLine() << " error: restarting syslogd: errorno " << errnoText(errno) << std::endl;
    workerExit(7);
  }
  // With nothrow a failed allocation gives a null pointer instead of an exception, so it ends in
  // exit status 3 below.
  std::unique_ptr<LogUpdate> writer(new (std::nothrow) LogUpdate());
  if (!writer) {
    errorLine() << " error: failed to create LogUpdate, out of memory" << std::endl;
    workerExit(3);
  }
  if (s.verboseLevel == 1)
    std::cout << "ZELLog Demon started: " << versionString << " child process id: " << ::getpid()
              << "." << std::endl;
  ZellogdWorker worker(s, forwarder, *writer);
  for (;;) worker.runCycle();
}

// The password line is fixed text, so neither the password nor its length reaches the output.
void printParameters(const Settings& s) {
  std::cout << "ZELLogger Parameters:" << std::endl
            << " SYBASE Server: " << s.serverName << std::endl
            << " Database Name: " << s.dbName << std::endl
            << " User Name    : " << s.userName << std::endl
            << " Password     : ********" << std::endl
            << " Pipe/fifo    : " << s.fifoPath << std::endl
            << " Verbose level: " << s.verboseLevel << std::endl;
}

}  // namespace

// Returns only for a startup failure: 1 for the command line, 4 for the FIFO, 5 for the logger
// restart. After that the loop runs until the process is killed.
int main(int argc, char** argv) {
  Settings s;
  if (!processCommandLine(argc, argv, s.verboseLevel, s.serverName, s.userName, s.passWord,
                          s.dbName, s.fifoPath, s.syslogCommand))
    return 1;
  if (s.verboseLevel == 1) printParameters(s);
  if (testPipe(s.fifoPath.c_str()) != 0) {
    errorLine() << " error: can not open " << s.fifoPath << " for reading." << std::endl;
    return 4;
  }
  std::cout.flush();
  if (std::system(s.syslogCommand.c_str()) == -1) {
    errorLine() << " error: can not restart syslogd: errorno " << errnoText(errno) << std::endl;
    return 5;
  }
  // Taken before the fork, so the child can tell its real parent from whichever process adopts it.
  const pid_t parent = ::getpid();
  for (;;) {
    // fork copies unwritten output into the child, and both processes would then print it.
    std::cout.flush();
    const pid_t worker = ::fork();
    if (worker < 0) {
      errorLine() << " error: failed create child process: errorno " << errnoText(errno)
                  << std::endl;
      ::sleep(20);
      continue;
    }
    if (worker == 0) {
      // A stopped daemon must not leave its worker reading the FIFO.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, no signal will come; a changed parent id
      // reveals that case.
      if (::getppid() != parent) workerExit(0);
      runWorker(s);
    }
    // Blocks until the worker ends. Its exit status is dropped: any end leads to a new worker
    // after five seconds, which also limits the restart rate when workers fail at once.
    if (::waitpid(worker, nullptr, 0) != worker)
      errorLine() << " error: failed waiting for child process: errorno " << errnoText(errno)
                  << std::endl;
    ::sleep(5);
  }
}
