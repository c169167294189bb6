// The server's plain messages: registration, leaving, status for monitors, the stop
// command, and the drop and resubscription of clients.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "QUZ.h"
#include "QuzClient.h"
#include "RCPWTask.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "VemsAtomicFile.h"
#include "vemsDetach.h"
#include "vemsLogText.h"

namespace {

// Cuts the field that ends at the next tab; null when that tab is missing.
char* nextField(char*& rest) {
  // When no tab is left, rest stays where it was, so the caller can still use the tail. "a\tb"
  // gives "a", then null with rest at "b".
  if (rest == nullptr) return nullptr;
  char* tab = std::strchr(rest, '\t');
  if (tab == nullptr) return nullptr;
  *tab = '\0';
  char* field = rest;
  rest = tab + 1;
  return field;
}

bool hasWhiteSpace(const char* text) { return std::strpbrk(text, " \t\n\r\f\v") != nullptr; }

}  // namespace

// Splits the text at its first tab into the command word and the fields, which are later cut in
// place.
int QUZ::received(const char* name, char* message, int, int, const char*) {
  char command[61];
  char* tab = std::strchr(message, '\t');
  const size_t wordLength = tab ? static_cast<size_t>(tab - message) : std::strlen(message);
  // At most 60 characters are kept, longer than any command word compared below, so a cut word
  // matches none of them.
  std::snprintf(command, sizeof command, "%.*s",
                static_cast<int>(wordLength < 60 ? wordLength : 60), message);
  // Without a tab this points at the terminator: the fields are then empty, never null.
  char* fields = tab ? tab + 1 : message + std::strlen(message);
  // When fields follow, only the command word is logged, as the fields of SUBSCRIBE, SUPPLY and
  // MONITOR hold a password.
  if (verbose_)
    log_message("%s: received message from %s: \"%s%s\"", name_, name,
                tab ? command : vemsLogText(message).c_str(), tab ? "..." : "");
  // Relays send the text on unchanged: kept before the fields are cut.
  const std::string whole = message;
  return receivedCommand(name, command, fields, whole);
}

// Commands that only concern monitors are passed on as whole, the uncut text. The others work on
// fields, and unknown words go to the base class.
int QUZ::receivedCommand(const char* name, const char* command, char* fields,
                         const std::string& whole) {
  auto is = [command](const char* word) { return std::strcmp(command, word) == 0; };
  if (is("XFER")) return forward(whole.c_str(), MONITOR);
  if (is("REQUEST")) return serveRequest(name, fields);
  if (is("INFO")) return handleInfo(name, fields, whole.c_str());
  if (is("REPORT")) return forward(whole.c_str(), MONITOR);
  if (is("SENDINFO")) return sendInfo(name);
  if (is("QUZINFO")) return forward(whole.c_str(), MONITOR);
  if (is("SUBSCRIBE")) {
    // A refused subscription is reported by the callee, but the message itself counts as handled.
    parseSubscribe(name, fields);
    return 0;
  }
  if (is("UNSUBSCRIBE")) {
    char* rest = fields;
    char* client = nextField(rest);
    // The closing tab is optional here: "UNSUBSCRIBE\tc1" and the same text with a tab at the end
    // both name c1.
    if (client == nullptr) client = fields;
    if (*client == '\0') {
      fmt_error("%s: bad QUZ message format %s", name_, command);
      return 0;
    }
    // A client that names itself is just removed. For any other name that client is removed and
    // told to subscribe again.
    if (std::strcmp(client, name) == 0) return unsubscribe(name);
    return sendResubscribe(client);
  }
  if (is("SUPPLY") || is("MONITOR")) {
    char* rest = fields;
    char* passwd = nextField(rest);
    if (passwd == nullptr) passwd = fields;
    if (*passwd == '\0') {
      fmt_error("%s: bad QUZ message format %s", name_, command);
      return 0;
    }
    // The fixed values fill fields that matter only to receivers; subscribe() checks file type and
    // compression for those alone.
    subscribe(name, passwd, is("SUPPLY") ? SUPPLIER : MONITOR, 99, FITSFRAME, 0, false, nullptr,
              "*", "*");
    return 0;
  }
  if (is("SHUTDOWN")) {
    quit();
    return 0;
  }
  // The base class takes a writable buffer, so it gets a copy of the uncut text.
  std::string text = whole;
  return VEMC::received(name, &text[0], static_cast<int>(text.size()), 0, "rcp");
}

// Expects nine fields, each closed by a tab, the last one included. The texts in missing follow
// the order of the fields, so the index of the first absent one picks its message. Nothing is
// registered unless all nine are there.
int QUZ::parseSubscribe(const char* name, char* fields) {
  static const char* const missing[] = {
      "Password field missing  in SUBSCRIBE message",
      "Priority field missing in SUBSCRIBE message",
      "FileType field missing in SUBSCRIBE message",
      "Compress Option field missing in SUBSCRIBE message",
      "Backlog option field missing in SUBSCRIBE message",
      "Slave field missing in SUBSCRIBE message",
      "Where option field missing in SUBSCRIBE message",
      "Backlog Since Date option field missing  in SUBSCRIBE message",
      "Backlog to Date option field missing  in SUBSCRIBE message"};
  char* value[9];
  char* rest = fields;
  for (int i = 0; i < 9; ++i) {
    value[i] = nextField(rest);
    if (value[i] == nullptr) return error(missing[i], "", 0);
  }
  // The clients file holds one record per line in blank-separated fields.
  if (hasWhiteSpace(value[6]))
    return fmt_error("%s: where-clause with white space refused in SUBSCRIBE message from %s",
                     name_, name);
  // Text that is not a number gives 0, which means no slave and no backlog for those two fields.
  auto number = [](const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); };
  const int slave = number(value[5]);
  return subscribe(name, value[0], slave ? SLAVE : SUBSCRIBER, number(value[1]), number(value[2]),
                   number(value[3]), number(value[4]) != 0, value[6], value[7], value[8]);
}

// Password and ranges are checked before the list is touched, so a refusal there leaves an earlier
// registration intact. After that the old record is replaced, the clients file saved and the
// monitors told, and the backlog goes out last.
int QUZ::subscribe(const char* name, const char* passwd, int clientType, int priority, int fileType,
                   int compressOption, bool backlog, const char* where,
                   const char* backlogSinceDate, const char* backlogToDate) {
  // With no password configured, every subscription is refused.
  if (subscriberPasswd_.empty() || passwd == nullptr || subscriberPasswd_ != passwd)
    return error("wrong QUZ subscriber password", "", 0);
  const bool receiver = clientType == SUBSCRIBER || clientType == SLAVE;
  if (receiver && (fileType < FITSFRAME || fileType > OTHERSFILE))
    return fmt_error("unsupported file type option: %d", fileType);
  if (receiver && (compressOption < 0 || compressOption > 4))
    return fmt_error("unsupported compress option: %d", compressOption);
  std::unique_lock<std::recursive_mutex> guard(lock_);
  // The old record goes first, so a name has one registration, with its newest settings.
  const bool replaced = removeClient(name) != 0;
  RCPWTask* peer = RCPWTask::findTask(name);
  if (peer->host() == nullptr) {
    const int rc = error("can't subscribe unknown task: ", name, 0);
    // The old registration is gone: file and monitors must say so too.
    if (replaced) {
      saveClients();
      guard.unlock();
      updateMonitors();
    }
    return rc;
  }
  // What the peer has not told about itself is filled in: the server's own user, and "." as
  // directory.
  insertClient(new QuzClient(name, peer->host(), peer->user() ? peer->user() : user_,
                             peer->rdir() ? peer->rdir() : ".", clientType, priority, fileType,
                             compressOption, where, backlog ? 1 : 0, backlogSinceDate,
                             backlogToDate));
  saveClients();
  // Released before the messages go out, so other threads can use the client list while these
  // sends run.
  guard.unlock();
  updateMonitors();
  // The client is already registered and saved here. If sending the names fails, the status says
  // so but the registration stays.
  if (backlog && receiver) {
    char** suffixes = QuzData::getSuffixesList(fileType);
    const int rc = sendFileNames(name, suffixes, backlogSinceDate, backlogToDate);
    QuzData::freeSuffixesList(suffixes);
    return rc;
  }
  return 0;
}

// List and clients file change under one lock. The monitors are told after it is released.
int QUZ::unsubscribe(const char* name) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    removeClient(name);
    saveClients();
  }
  log_message("%s: unsubscribed %s from the client's list", name_, name);
  updateMonitors();
  return 0;
}

// Drops the client and lets a detached child ask it to subscribe again. The parent returns at once
// with 0, also for an unknown name or when no child could be started.
int QUZ::sendResubscribe(const char* name) {
  if (find(name) < 0) return 0;
  RCPWTask* peer = RCPWTask::findTask(name);
  const std::string host = peer->host() ? peer->host() : host_;
  const std::string user = peer->user() ? peer->user() : user_;
  const std::string dir = peer->rdir() ? peer->rdir() : ".";
  // A copy, because unsubscribe() frees the client's record and name may point into it.
  const std::string client = name;
  unsubscribe(client.c_str());
  if (!vemsForkDetached(name_, "fork()")) return 0;
  // Marks this process as a child: sendError() then starts no further resubscription when a
  // transfer fails here.
  child_ = 1;
  char local[2048];
  std::snprintf(local, sizeof local, "%s/.rcpw%d", polldir(), static_cast<int>(::getpid()));
  // Owned before it exists: a signal right after the staging must not leave it behind.
  vemsWorkerOwns(local);
  // Twelve bytes are the eleven letters of the word and its tab.
  if (vemsStageFile(local, "RESUBSCRIBE\t", 12) != 0) vemsChildExit(1);
  char remote[2048];
  // With directory /d, sequence number 7, server quz and client c1 the path is
  // "/d/.rcp,7,0,xxx,quz,c1.plain".
  std::snprintf(remote, sizeof remote, "%s/.%s,%d,%d,xxx,%s,%s.plain", dir.c_str(), "rcp",
                static_cast<int>(peer->nextSeq()), 0, name_, client.c_str());
  log_message("%s (resubscribe): try sending a RESUBSCRIBE message to %s ...", name_,
              client.c_str());
  setTransferStartTime(static_cast<time_t>(TimeStamp::now()));
  int attempts = 0;
  for (;;) {
    ++attempts;
    if (transfer(local, host.c_str(), user.c_str(), remote, 1, 0, client.c_str()) == 0) break;
    // 601 attempts with 30 seconds between them make 600 pauses, so the child gives up after five
    // hours plus the time of the transfers.
    if (attempts >= 601) break;
    if (verbose_ > 1)
      log_message(
          "%s (resubscribe): failed to send the RESUBSCRIBE message to %s. Retrying after 30 "
          "seconds ...",
          name_, client.c_str());
    ::sleep(30);
  }
  log_message("%s (resubscribe): delivered the RESUBSCRIBE message to %s after %d attempts", name_,
              client.c_str(), attempts);
  vemsChildExit(0);
}

// Answers for the server itself and passes the question to a client known by that name. Otherwise
// all slaves get the unchanged text and repeat the same search among their own clients.
int QUZ::handleInfo(const char* name, const char* task, const char* msg) {
  if (std::strcmp(task, name_) == 0) return reportInfo(name);
  if (find(task) >= 0) return sendText(task, msg);
  return forward(msg, SLAVE);
}

// Sends one QUZINFO text with the server's name and, for each client except monitors, its name,
// type and 1 or 0 for connected, parted by blanks. The slaves are then asked the same. Their
// QUZINFO answers come back to this server, which relays them to its monitors.
int QUZ::sendInfo(const char* name) {
  std::string text = std::string("QUZINFO\t") + name_;
  {
    // The lock covers only the walk through the list. The text is complete before anything is
    // sent.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const QuzClient* c : clients_) {
      if (c->clientType() == MONITOR) continue;
      text += std::string("\t") + c->name().data() + " " + c->typeString() + " " +
              (isConnected(c->name().data()) ? "1" : "0");
    }
  }
  sendText(name, text.c_str());
  return forward("SENDINFO", SLAVE);
}

// Works on copied names, because a failed send can remove a client from the list during the loop.
int QUZ::updateMonitors() {
  std::vector<std::string> monitors;
  for (const QuzClient* c : clients_)
    if (c->clientType() == MONITOR) monitors.push_back(c->name().data());
  for (const std::string& m : monitors) sendInfo(m.c_str());
  return 0;
}

int QUZ::forward(const char* msg, int clientType) {
  std::vector<std::string> names;
  for (const QuzClient* c : clients_)
    if (c->clientType() == clientType) names.push_back(c->name().data());
  // Texts for monitors also go to the upstream server, which relays them to its own monitors in
  // turn.
  if (clientType == MONITOR && quzName_ != nullptr) names.push_back(quzName_);
  for (const std::string& n : names) sendText(n.c_str(), msg);
  return 0;
}

int QUZ::sendText(const char* name, const char* text) {
  return send(name, text, 1, CTRLPLAINFILE, "rcp", 0);
}

// Lets the base class handle the failed send, then drops the client and has it asked to subscribe
// again. While threads forward files, that second part waits in a queue.
int QUZ::sendError(const char* name) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  // Dropping a client sends texts to the monitors, and those can fail and lead back here. The
  // nested call returns at once, which ends the recursion.
  if (inSendError_) return 0;
  inSendError_ = true;
  VEMC::sendError(name);
  if (child_ == 0 && find(name) >= 0) {
    if (threadsRunning_) {
      // A fork now could copy a lock held by another thread: after the joins.
      droppedInThreads_.push_back(name);
    } else {
      // Released for the fork and the sends that follow. inSendError_ stays set meanwhile, so a
      // failure among those sends does not start another resubscription.
      guard.unlock();
      sendResubscribe(name);
      guard.lock();
    }
  }
  inSendError_ = false;
  return 0;
}

// A peer that has left is only removed. Unlike after a failed send, it gets no request to
// subscribe again.
int QUZ::disconnected(const char* name) {
  VEMC::disconnected(name);
  return unsubscribe(name);
}

int QUZ::trySend(const char* host, const char* name, const Mem& message, int wait, int type,
                 const char* id, int ctrlflag) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  const int n = find(name);
  // A client with a nonzero status is not tried. Names outside the list, such as the upstream
  // server, pass this test.
  if (n >= 0 && clients_[static_cast<size_t>(n)]->status() != 0) return 1;
  RCPWTask* task = RCPWTask::findTask(name);
  // A file to a known peer only needs that peer's own record and sequence: it may go
  // while other threads send. Texts share one staging file and connects change the
  // peer table: those go one at a time.
  if (message.filename(0) != nullptr && task->connected && task->rdir() != nullptr) guard.unlock();
  return RCPW::trySend(host, name, message, wait, type, id, ctrlflag);
}

int QUZ::updateStatistics(long nbytes, const char* toFrom, const char* taskName) {
  // Sends can run in several threads at once, so the totals are updated by one at a time.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return RCPW::updateStatistics(nbytes, toFrom, taskName);
}
