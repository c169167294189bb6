// zellogd: moves the messages the system logger writes into a FIFO into the log
// database's table. The parent checks its settings and keeps one worker process alive;
// the worker files one batch per second.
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

namespace {

const char* const tableName = "recent_message";

struct Settings {
  int verboseLevel = 0;
  std::string serverName, userName, passWord, dbName, fifoPath, syslogCommand;
};

// Error lines start with the present time.
std::ostream& errorLine() { return std::cout << TimeStamp(); }

std::string errnoText(int error) { return std::to_string(error) + " " + std::strerror(error); }

int testPipe(const char* path) {
  SyslogMessageForwarder forwarder(0, 0, path);
  return forwarder.openForReceiving();
}

void deleteAll(ZelTValOrderedVector<ZELMessage*>& list) {
  for (size_t i = 0; i < list.length(); ++i) delete list[i];
  list.clear();
}

int receive(SyslogMessageForwarder& forwarder, ZelTValOrderedVector<ZELMessage*>& list) {
  const int received = forwarder.receiveMessages(list);
  for (int cut = forwarder.takeCutLines(); cut > 0; --cut)
    errorLine() << " warning: a line of more than " << SyslogMessageForwarder::MAX_LINE_BYTES
                << " bytes: the rest of it is dropped." << std::endl;
  return received;
}

// Reads what the FIFO holds and drops it: nothing can be written now.
void drain(SyslogMessageForwarder& forwarder) {
  ZelTValOrderedVector<ZELMessage*> drained;
  while (receive(forwarder, drained) >= 1) deleteAll(drained);
  deleteAll(drained);
}

void writeMessage(LogUpdate& writer, ZELMessage* m, int verboseLevel) {
  if (m->priority == ZELMessage::Notice || m->priority == ZELMessage::Info ||
      m->priority == ZELMessage::Debug)
    return;
  if (verboseLevel == 1) std::cout << m->asString().data() << std::endl;
  TimeStamp copy = *m->timeStamp;
  if (writer.execSqlInsert(&copy, m->workstation.data(), m->component.data(), m->label.data(),
                           ZELMessage::priorityToInt(m->priority),
                           ZELMessage::priorityToString(m->priority), m->message.data()) == 0) {
    errorLine() << " error: message insertion failed "
                << "- message discarded." << std::endl;
    std::cout << "Message Read: " << m->asString().data() << std::endl;
  }
}

void runCycle(const Settings& s, SyslogMessageForwarder& forwarder, LogUpdate& writer) {
  if (!writer.databaseConnected()) {
    if (!writer.connect(s.serverName.c_str(), s.userName.c_str(), s.passWord.c_str(),
                        s.dbName.c_str())) {
      errorLine() << " error: no connection to database " << s.dbName << " will retry in 1 second."
                  << std::endl;
      drain(forwarder);
      ::sleep(1);
      return;
    }
    if (s.verboseLevel == 1)
      errorLine() << " database " << s.dbName << " connection established." << std::endl;
  }
  if (writer.tableConnected(false) ||
      (writer.openTable(tableName) && writer.tableConnected(true))) {
    ZelTValOrderedVector<ZELMessage*> batch;
    if (receive(forwarder, batch) >= 1) {
      const size_t n = batch.length();
      for (size_t i = 0; i < n; ++i) {
        writeMessage(writer, batch[i], s.verboseLevel);
        delete batch[i];
        batch[i] = nullptr;
      }
    }
    ::sleep(1);
    batch.clear();
  } else {
    errorLine() << " error: can not open table: " << tableName << " will retry in 1 second."
                << std::endl;
    drain(forwarder);
    ::sleep(1);
  }
}

[[noreturn]] void runWorker(const Settings& s) {
  SyslogMessageForwarder forwarder(0, 0, s.fifoPath.c_str());
  if (forwarder.openForReceiving() != 0) {
    errorLine() << " error: failed to open " << s.fifoPath << " for reading." << std::endl;
    workerExit(6);
  }
  if (std::system(s.syslogCommand.c_str()) == -1) {
    errorLine() << " error: restarting syslogd: errorno " << errnoText(errno) << std::endl;
    workerExit(7);
  }
  std::unique_ptr<LogUpdate> writer(new (std::nothrow) LogUpdate());
  if (!writer) {
    errorLine() << " error: failed to create LogUpdate, out of memory" << std::endl;
    workerExit(3);
  }
  if (s.verboseLevel == 1)
    std::cout << "ZELLog Demon started: " << versionString << " child process id: " << ::getpid()
              << "." << std::endl;
  for (;;) runCycle(s, forwarder, *writer);
}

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
  const pid_t parent = ::getpid();
  for (;;) {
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
      if (::getppid() != parent) workerExit(0);
      runWorker(s);
    }
    if (::waitpid(worker, nullptr, 0) != worker)
      errorLine() << " error: failed waiting for child process: errorno " << errnoText(errno)
                  << std::endl;
    ::sleep(5);
  }
}
