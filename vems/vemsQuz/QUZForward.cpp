// Forwarding of an accepted file to the clients that want it: one after the other, or
// with one thread per client.
#include <cerrno>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

#include "FitsIO.h"
#include "QUZ.h"
#include "QuzClient.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

// Picks the clients that want an accepted file and sends it to each, in turn or with one thread
// per client. Both ways first copy the client names and then send through sendTo(). A thread gets
// one record of this type, which only borrows the client name, the id and the message, so
// forwardConcurrently() keeps all of them alive until it has joined the threads. While
// threadsRunning_ is set, sendError() queues a dropped client in droppedInThreads_ instead of
// forking, and the queue is worked off after the joins.
struct sendargs_t {
  QUZ* quz;
  const char* client_name;
  Mem* message;
  int wait;
  FileType type;
  const char* id;
};

}  // namespace

bool QUZ::wants(const QuzClient& client, const Mem& message, int fileType, bool tfits) const {
  if (client.clientType() != SUBSCRIBER && client.clientType() != SLAVE) return false;
  // A FITSFRAME client also takes a file with the suffix "tfits", whatever type it was delivered
  // as.
  if (client.fileType() != fileType && client.fileType() != ALLFILES &&
      !(client.fileType() == FITSFRAME && tfits))
    return false;
  // A client whose backto is not "*" asked for a closed period and gets no newly arrived files.
  if (std::strcmp(client.backto().data(), "*") != 0) return false;
  // A where-clause shorter than two characters counts as no filter. With a filter, only the result
  // 1 lets the file through.
  if ((fileType == FITSFRAME || tfits) && client.where().length() >= 2)
    return client.checkKeywords(message) == 1;
  return true;
}

int QUZ::sendTo(const char* name, const Mem& message, int fileType, const char* id) {
  return send(name, message, 1, fileType, id, 0);
}

int QUZ::forward(const Mem& message, int fileType, double timestamp, const char* id) {
  return RCPW::usePthreads() ? forwardConcurrently(message, fileType, timestamp, id)
                             : forwardSequentially(message, fileType, timestamp, id);
}

int QUZ::forwardSequentially(const Mem& message, int fileType, double, const char* id) {
  const bool tfits = std::strcmp(QuzData::fileSuffix(message.filename(0)), "tfits") == 0;
  // Names, not records: a failed send drops its client and frees the record.
  std::vector<std::string> names;
  for (const QuzClient* c : clients_) names.push_back(c->name().data());
  for (const std::string& n : names) {
    if (quit_) break;
    // Looked up again for each name, since an earlier send may have removed the client or shifted
    // the positions in clients_.
    const int at = find(n.c_str());
    if (at < 0 || !wants(*clients_[static_cast<size_t>(at)], message, fileType, tfits)) continue;
    log_message("%s: forwarding sequentially file %s to %s", name_,
                fileBasename(message.filename(0)), n.c_str());
    sendTo(n.c_str(), message, fileType, id);
  }
  return 0;
}

void* QUZ::forwardToOneClient(void* data) {
  sendargs_t* args = static_cast<sendargs_t*>(data);
  args->quz->sendTo(args->client_name, *args->message, args->type, args->id);
  return nullptr;
}

int QUZ::forwardConcurrently(const Mem& message, int fileType, double, const char* id) {
  const bool tfits = std::strcmp(QuzData::fileSuffix(message.filename(0)), "tfits") == 0;
  std::vector<std::string> names;
  for (const QuzClient* c : clients_)
    if (wants(*c, message, fileType, tfits)) names.push_back(c->name().data());
  std::vector<pthread_t> threads;
  // Held by pointer so that growth of the vectors moves no record or message that a running thread
  // uses.
  std::vector<std::unique_ptr<sendargs_t>> records;
  std::vector<std::unique_ptr<Mem>> copies;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    threadsRunning_ = true;
  }
  for (const std::string& n : names) {
    if (quit_) break;
    const char* base = fileBasename(message.filename(0));
    log_message("%s: forwarding concurrently file %s to %s", name_, base, n.c_str());
    copies.emplace_back(new Mem(message));
    records.emplace_back(new sendargs_t{this, n.c_str(), copies.back().get(), 1,
                                        static_cast<FileType>(fileType), id});
    pthread_t thread;
    // Without a thread the file goes out from here, so the client still gets it. The record and
    // copy can then be dropped at once, as no thread knows them.
    if (pthread_create(&thread, nullptr, &QUZ::forwardToOneClient, records.back().get()) != 0) {
      log_message("%s: failed to create thread for forwarding file %s to %s", name_, base,
                  n.c_str());
      sendTo(n.c_str(), message, fileType, id);
      records.pop_back();
      copies.pop_back();
      continue;
    }
    threads.push_back(thread);
  }
  for (size_t i = 0; i < threads.size(); ++i) {
    const int rc = pthread_join(threads[i], nullptr);
    if (rc == ESRCH) continue;
    if (rc != 0)
      fmt_error("failed to join thread %d", static_cast<int>(i));
    else if (verbose_)
      log_message("successfully joined thread %d", static_cast<int>(i));
  }
  std::vector<std::string> dropped;
  {
    // Flag and queue change under one lock: sendError() tests the flag under the same lock, so no
    // name can be queued after the swap.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    threadsRunning_ = false;
    dropped.swap(droppedInThreads_);
  }
  // Every thread has ended: the resubscriptions may fork now.
  for (const std::string& n : dropped) sendResubscribe(n.c_str());
  return 0;
}
