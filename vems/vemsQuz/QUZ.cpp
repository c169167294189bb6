// The server object: construction, the clients file and the report.
#include "QUZ.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <unistd.h>

#include "QuzClient.h"
#include "QUZDiskSpace.h"
#include "QuzPassword.h"
#include "VemsAtomicFile.h"
#include "merrowMessages.h"

namespace {

// Null stays null, so the members can be tested for "not given". The copies come from strdup and
// are released with free in the destructor.
char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

}  // namespace

QUZ::QUZ(const char* name, const char* id, const char* quzHost, const char* quzId,
         const char* quzData, const char* polldir, int verbose, int priority, const char* logpath,
         const char* checkCommand, const char* baddir, bool logdb, const char* logname,
         bool backlog, const char* backlogSinceDate, const char* backlogToDate, FileType fileType)
    : VEMC(name, QUZTASK, nullptr, quzHost, quzId, quzData, polldir, quzData, verbose, priority,
           logpath, logname, baddir, logdb, backlog, backlogSinceDate, backlogToDate, fileType,
           nullptr, 1, 1),
      child_(0),
      idText_(copy(id)),
      checkCommand_(copy(checkCommand)),
      badCount_(0),
      inSendError_(false),
      threadsRunning_(false) {
  clients_.reserve(20);
  // When the base class fails, the server stays without a clients file name and without clients.
  if (status_ != 0) return;
  cleanupFiles_ = false;
  // Frames queue up in the poll directory while each takes its millisecond or two.
  keepPollListing();
  // Suppliers, subscribers and monitors all prove themselves with this password; a
  // file that is given but refused stops the server.
  if (std::getenv("QUZ_PASSWD_FILE") != nullptr) {
    status_ = readQuzPassword(subscriberPasswd_);
    if (status_ != 0) return;
  } else {
    log_message(
        "%s: [WARNING] no subscription password ($QUZ_PASSWD_FILE): every client is refused",
        name_);
  }
  // The id is part of the name, so servers with different ids in one directory keep separate
  // lists: "abc" gives quz-abc.clients.
  clientsFile_ = std::string(tmpdir_) +
                 (idText_ ? std::string("/quz-") + idText_ + ".clients" : "/quz.clients");
  loadClients();
}

QUZ::~QUZ() {
  for (QuzClient* c : clients_) delete c;
  std::free(idText_);
  std::free(checkCommand_);
}

// Takes ownership of the record. It goes behind the clients that compare equal, so those keep
// their order of arrival.
void QUZ::insertClient(QuzClient* client) {
  auto at = clients_.begin();
  while (at != clients_.end() && !(*client < **at)) ++at;
  clients_.insert(at, client);
}

// Returns 1 if a client was removed and 0 if the name is unknown. The record is deleted, so
// pointers to it must not be used afterwards.
int QUZ::removeClient(const char* name) {
  const int n = find(name);
  if (n < 0) return 0;
  delete clients_[static_cast<size_t>(n)];
  clients_.erase(clients_.begin() + n);
  return 1;
}

// Returns the index, or -1 for a null or unknown name. The index holds only until the list next
// changes.
int QUZ::find(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < clients_.size(); ++i)
    if (std::strcmp(clients_[i]->name().data(), name) == 0) return static_cast<int>(i);
  return -1;
}

// Replaces the list in memory by the one in the file. A missing file, as on a first start, is no
// error and leaves the list alone.
int QUZ::loadClients() {
  std::ifstream in(clientsFile_);
  if (!in) return 0;
  if (verbose_)
    log_message("%s: loading client list from previous session from %s", name_,
                clientsFile_.c_str());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (QuzClient* c : clients_) delete c;
  clients_.clear();
  QuzClient* client = nullptr;
  while (in >> client) {
    if (client->name().length() == 0) {
      delete client;
      continue;
    }
    // If a name occurs twice in the file, the later record wins.
    removeClient(client->name().data());
    insertClient(client);
  }
  // Reading must end at the end of the file. On a malformed record the clients read so far stay
  // listed, but none is registered as a task.
  if (!in.eof()) return error("error loading client info from ", clientsFile_.c_str(), 0);
  for (QuzClient* c : clients_) {
    addTask(c->name().data(), c->host().data(), c->user().data(), c->dir().data());
    if (verbose_ > 1)
      log_message("%s: loading client %s from previous session", name_, c->name().data());
  }
  return 0;
}

// Backlog processes read the file at any moment: it is written aside and renamed, so
// a reader never sees half a list.
int QUZ::saveClients() {
  // The backlog process holds a copy of the list that ages, and must not write it over the
  // server's own.
  if (child_) return 0;
  std::ostringstream text;
  for (const QuzClient* c : clients_) text << *c;
  VemsAtomicFile out(clientsFile_, 0664);
  // Until the commit succeeds, the former file stays in place.
  if (!out.write(text.str()) || !out.commit())
    return sys_error("can't open file for writing: ", clientsFile_.c_str());
  return 0;
}

int QUZ::makeReportInfo(std::ostream& os) {
  VEMC::makeReportInfo(os);
  writeDiskSpaceReport(os);
  os << "Concurrent data delivery: " << (RCPW::usePthreads() ? "ON" : "OFF") << "\n";
  return 0;
}

int QUZ::cleanup() { return VEMC::cleanup(); }
