// zellogd's worker: one cycle a second of (re)connecting, checking the table and
// filing what the FIFO holds; a cycle goes on at once while the FIFO keeps giving.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LogUpdate.h"
#include "SyslogMessageForwarder.h"
#include "TimeStamp.h"
#include "ZELMessage.h"

struct ZellogdSettings {
  int verboseLevel = 0;
  std::string serverName, userName, passWord, dbName, fifoPath, syslogCommand;
};

// Starts one of the daemon's error lines: the present time.
std::ostream& zellogdErrorLine();

// Calls write with m's row as the writer's operations take it: a copy of the time
// stamp, the sender's fields, the priority's number and name, the text.
template <class Write>
auto zellogdWriteRow(const ZELMessage& m, Write write) {
  TimeStamp copy = *m.timeStamp;
  return write(&copy, m.workstation.data(), m.component.data(), m.label.data(),
               ZELMessage::priorityToInt(m.priority), ZELMessage::priorityToString(m.priority),
               m.message.data());
}

class ZellogdWorker {
 public:
  // Rows written in one transaction at most.
  static constexpr size_t BATCH_LINES = 5000;
  // Messages read ahead while a batch is written: the FIFO is kept empty so that its
  // writer never finds it full, up to this bound on the memory they take.
  static constexpr size_t WAITING_LINES = 50000;
  // Inserts sent as one command; the FIFO is read between commands.
  static constexpr size_t ROWS_PER_COMMAND = 250;

  ZellogdWorker(const ZellogdSettings& settings, SyslogMessageForwarder& forwarder,
                LogUpdate& writer);
  ZellogdWorker(const ZellogdWorker&) = delete;
  ZellogdWorker& operator=(const ZellogdWorker&) = delete;

  void runCycle();

 private:
  using Message = std::unique_ptr<ZELMessage>;

  bool connected();
  bool readFifo(size_t bound);
  void dropAll();
  void fileBatch();
  bool insertBatch(const std::vector<Message>& rows);
  void writeMessage(const ZELMessage& m);

  const ZellogdSettings& settings_;
  SyslogMessageForwarder& forwarder_;
  LogUpdate& writer_;
  std::deque<Message> waiting_;  // read from the FIFO, not yet written
};
