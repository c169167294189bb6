/*
 * Moves messages from the FIFO into the database table, one runCycle at a time. A cycle first
 * makes sure of the connection and the table, then readFifo queues messages in waiting_ and
 * fileBatch takes them from its front. Several rows go through insertBatch in one transaction, and
 * if that fails each is written alone. The queue also grows while a batch is being written, so
 * messages can carry over into the next cycle.
 */
#include "ZellogdWorker.h"

#include <unistd.h>

#include <iostream>

#include "TimeStamp.h"

namespace {

const char* const tableName = "recent_message";

// A list of exclusions: other priorities get a row, including Heartbeat and the Unknown of a line
// that is not in message form.
bool isFiled(const ZELMessage& m) {
  return m.priority != ZELMessage::Notice && m.priority != ZELMessage::Info &&
         m.priority != ZELMessage::Debug;
}

}  // namespace

std::ostream& zellogdErrorLine() { return std::cout << TimeStamp(); }

// Keeps references only, so the settings, forwarder and writer must outlive the worker.
ZellogdWorker::ZellogdWorker(const ZellogdSettings& settings, SyslogMessageForwarder& forwarder,
                             LogUpdate& writer)
    : settings_(settings), forwarder_(forwarder), writer_(writer) {}

void ZellogdWorker::runCycle() {
  if (!connected()) {
    zellogdErrorLine() << " error: no connection to database " << settings_.dbName
                       << " will retry in 1 second." << std::endl;
    dropAll();
    ::sleep(1);
    return;
  }
  if (writer_.tableConnected(false) ||
      (writer_.openTable(tableName) && writer_.tableConnected(true))) {
    const bool emptied = readFifo(BATCH_LINES);
    fileBatch();
    // The rest ends early when a message comes: a burst is read from its start, not
    // left to fill the pipe (its writer drops what does not fit).
    if (emptied && waiting_.empty()) forwarder_.waitForMessages(1000);
  } else {
    zellogdErrorLine() << " error: can not open table: " << tableName << " will retry in 1 second."
                       << std::endl;
    dropAll();
    ::sleep(1);
  }
}

bool ZellogdWorker::connected() {
  if (writer_.databaseConnected()) return true;
  const ZellogdSettings& s = settings_;
  if (!writer_.connect(s.serverName.c_str(), s.userName.c_str(), s.passWord.c_str(),
                       s.dbName.c_str()))
    return false;
  if (s.verboseLevel == 1)
    zellogdErrorLine() << " database " << s.dbName << " connection established." << std::endl;
  return true;
}

// Reads until the FIFO is empty (true) or `bound` messages are waiting (false).
bool ZellogdWorker::readFifo(size_t bound) {
  // The bound is tested between reads, so a read that brings several messages can end past it.
  // Messages left from an earlier cycle count towards it.
  bool emptied = false;
  while (waiting_.size() < bound && !emptied) {
    ZelTValOrderedVector<ZELMessage*> received;
    emptied = forwarder_.receiveMessages(received) < 1;
    for (size_t i = 0; i < received.length(); ++i) waiting_.emplace_back(received[i]);
    for (int cut = forwarder_.takeCutLines(); cut > 0; --cut)
      zellogdErrorLine() << " warning: a line of more than "
                         << SyslogMessageForwarder::MAX_LINE_BYTES
                         << " bytes: the rest of it is dropped." << std::endl;
  }
  return emptied;
}

// Nothing can be written now: what was read and what the FIFO holds is dropped.
void ZellogdWorker::dropAll() {
  // The queue must be emptied between rounds: once it held WAITING_LINES messages, readFifo would
  // return false without reading and the loop would never end.
  waiting_.clear();
  while (!readFifo(WAITING_LINES)) waiting_.clear();
  waiting_.clear();
}

void ZellogdWorker::fileBatch() {
  std::vector<Message> rows;
  // Messages that are not filed count too, so a batch may hold far fewer than BATCH_LINES rows.
  for (size_t taken = 0; taken < BATCH_LINES && !waiting_.empty(); ++taken) {
    Message m = std::move(waiting_.front());
    waiting_.pop_front();
    if (!isFiled(*m)) continue;
    if (settings_.verboseLevel == 1) std::cout << m->asString().data() << std::endl;
    rows.push_back(std::move(m));
  }
  // A single row skips the transaction. After a failed batch all its rows are written again, which
  // is right only because the batch was rolled back.
  if (rows.size() == 1 || (rows.size() > 1 && !insertBatch(rows)))
    for (const Message& m : rows) writeMessage(*m);
}

bool ZellogdWorker::insertBatch(const std::vector<Message>& rows) {
  if (!writer_.beginBatch()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    zellogdWriteRow(*rows[i], [&](auto... row) { writer_.addToBatch(row...); });
    // With 600 rows, commands go out after rows 250 and 500, and the last 100 are still queued
    // when commitBatch is called.
    if ((i + 1) % ROWS_PER_COMMAND != 0) continue;
    if (!writer_.sendBatch()) {
      writer_.abandonBatch();
      return false;
    }
    readFifo(WAITING_LINES);
  }
  return writer_.commitBatch();
}

void ZellogdWorker::writeMessage(const ZELMessage& m) {
  if (zellogdWriteRow(m, [&](auto... row) { return writer_.execSqlInsert(row...); }) == 0) {
    // The row is not put back into the queue, so its text is printed as the remaining trace of it.
    zellogdErrorLine() << " error: message insertion failed "
                       << "- message discarded." << std::endl;
    std::cout << "Message Read: " << m.asString().data() << std::endl;
  }
}
