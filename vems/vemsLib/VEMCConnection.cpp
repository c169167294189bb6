// The connection to the data handling server: subscription, supply and monitor
// messages, reconnection after losses and resubscription when asked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

#include "TimeStamp.h"
#include "VEMC.h"
#include "vemsDetach.h"
#include "VEMCTimeOuts.h"
#include "merrowMessages.h"
#include "vemsWhereClause.h"

namespace {

// Keeps this task known to the data handling server. The subscribe, supply and monitor calls each
// build one text message and give it to connectToQuz, which stores it in connectMessage_ and
// repeats the connect until it succeeds or the task is told to quit. The connected hook sends the
// stored text once the handshake is through, and the same text is used again after a lost
// connection. handleWait subscribes when there is no connection and resubscribes on request once
// the disk has room. The flags connecting_, resubscribing and cleaningUp_ stop failed sends from
// starting reconnections inside one another.
constexpr unsigned long long MIN_FREE_BYTES = 104857600ULL;  // 100 MiB

// Set by the first of two successive failed sends to the server: the second one,
// which the resubscription itself may cause, starts no further resubscription.
bool resubscribing = false;

// The two lengths are those of YYYY-MM-DD and YYYY-MM-DDThh:mm:ss; TimeStamp then decides whether
// the date itself is valid.
bool isWindowDate(const char* text) {
  const size_t n = std::strlen(text);
  return (n == 10 || n == 19) && TimeStamp(text).status() == 0;
}

// Expects a date that has already passed the format check, so the callers must keep that order.
bool beforeNow(const char* text) { return TimeStamp(text).mjd() < TimeStamp().mjd(); }

}  // namespace

int VEMC::connectToQuz(const char* message) {
  // A send that fails during the connect can come back here through sendError and
  // resubscribeToQuz. The inner call returns 0 at once and leaves the retrying to the outer loop.
  if (connecting_) return 0;
  connecting_ = true;
  // Duplicated before the old text is freed, so the argument may be connectMessage_ itself. The
  // text must be stored before the loop, because connected reads it during the connect.
  char* stored = message ? ::strdup(message) : nullptr;
  std::free(connectMessage_);
  connectMessage_ = stored;
  int status = 0;
  while (connect(quzHost_, quzName_, 1) != 0) {
    // Looked at only after a failed attempt and before the next wait, so a quit request ends the
    // loop without another delay.
    if (quit_) {
      status = 1;
      break;
    }
    const int secs = vemcTimeOuts().connectRetry;
    log_message("%s: could not connect to %s on %s, will try again in %d secs", name_, quzName_,
                quzHost_, secs);
    retryWait(static_cast<unsigned>(secs));
  }
  if (status == 0) log_message("%s: connected to QUZ %s", name_, quzName_);
  connecting_ = false;
  return status;
}

int VEMC::sendToQuz(const char* text) { return send(quzHost_, quzName_, text, 1, 0, "rcp", 0); }

// Called at the end of a successful connect. Peers other than the server need no further message.
int VEMC::connected(const char* name) {
  if (quzHost_ != nullptr && name != nullptr && std::strcmp(name, quzName_) == 0 &&
      connectMessage_ != nullptr)
    return sendToQuz(connectMessage_);
  return 0;
}

// Checks the arguments, builds the subscription text and blocks in connectToQuz until the server
// is reached. The file type and priority are stored as soon as the type is accepted, so they stay
// changed even if a later check refuses the subscription.
int VEMC::subscribeToQuz(const char* passwd, int priority, int fileType, int compressOption,
                         bool backlog, int slave, const char* where, const char* backlogSinceDate,
                         const char* backlogToDate) {
  if (fileType < FITSFRAME || fileType > OTHERSFILE)
    return fmt_error("unsupported QUZ message file type: %d", fileType);
  fileType_ = static_cast<FileType>(fileType);
  priority_ = priority;
  if (compressOption < 0 || compressOption > 4)
    return fmt_error("unsupported compress option: %d", compressOption);
  // A star stands for no condition here, and for an open end in the two dates below.
  std::string cleaned = "*";
  if (where != nullptr && *where != '\0') {
    // The server keeps the clause in a file of blank-separated fields: a blank left in
    // a quoted value would shift every later field when the file is read back.
    if (vemsCleanWhereClause(where, cleaned) != 0 ||
        cleaned.find_first_of(" \t\n\r\f\v") != std::string::npos)
      return error("error subscribing to QUZ: syntax error in -where ", where, 0);
  }
  const char* since = backlogSinceDate ? backlogSinceDate : "*";
  const char* to = backlogToDate ? backlogToDate : "*";
  if (since[0] != '*') {
    if (!backlog)
      return error("error subscribing to QUZ: expected -backlog 1 when specifying -backsince", "",
                   0);
    if (!isWindowDate(since))
      return error(
          "error subscribing to QUZ (bad date format): expected -backsince "
          "YYYY-MM-DD[Thh:mm:ss]",
          "", 0);
    if (!beforeNow(since))
      return error("error subscribing to QUZ: -backsince cannot be more recent than system date",
                   "", 0);
  }
  if (to[0] != '*') {
    if (!backlog)
      return error("error subscribing to QUZ: expected -backlog 1 when specifying -backto", "", 0);
    // An end date is accepted only together with a start date, which the comparison of the two
    // below relies on.
    if (since[0] == '*')
      return error("error subscribing to QUZ: expected -backsince when specifying -backto", "", 0);
    const size_t n = std::strlen(to);
    if (n != 10 && n != 19)
      return error(
          "error subscribing to QUZ (bad date format): expected -backto YYYY-MM-DD[Thh:mm:ss]", "",
          0);
    if (TimeStamp(to).status() != 0)
      return error(
          "error subscribing to QUZ: bad date format. Expected -backto YYYY-MM-DD[Thh:mm:ss]", "",
          0);
    // Dates in this form sort as text in time order. A bare day sorts before any time on that day:
    // from 2024-05-01T12:00:00 to 2024-05-01 is refused, while the reverse passes this check.
    if (std::strcmp(since, to) > 0)
      return error("error subscribing to QUZ: -backsince cannot be more recent than -backto", "",
                   0);
    if (!beforeNow(to))
      return error("error subscribing to QUZ: -backto cannot be more recent than system date", "",
                   0);
  }
  if (passwd == nullptr || *passwd == '\0')
    return error("error subscribing to QUZ: no subscription password ($QUZ_PASSWD_FILE)", "", 0);
  // The fields are separated by tabs and their order is fixed. With priority 5, backlog on, slave
  // off, no clause and no dates, the part after the password is 5, file type, compress option, 1,
  // 0 and three stars.
  std::string text = std::string("SUBSCRIBE\t") + passwd + "\t" + std::to_string(priority) + "\t" +
                     std::to_string(fileType) + "\t" + std::to_string(compressOption) + "\t" +
                     (backlog ? "1" : "0") + "\t" + (slave ? "1" : "0") + "\t" + cleaned + "\t" +
                     since + "\t" + to + "\t";
  return connectToQuz(text.c_str());
}

int VEMC::supplyToQuz(const char* passwd) {
  if (passwd == nullptr || *passwd == '\0')
    return error("error connecting to QUZ: no supplier password ($QUZ_PASSWD_FILE)", "", 0);
  return connectToQuz((std::string("SUPPLY\t") + passwd).c_str());
}

int VEMC::monitorQuz(const char* passwd) {
  if (passwd == nullptr || *passwd == '\0')
    return error("error connecting to QUZ: no monitor password ($QUZ_PASSWD_FILE)", "", 0);
  return connectToQuz((std::string("MONITOR\t") + passwd).c_str());
}

int VEMC::resubscribeToQuz(const char* name) {
  if (quzHost_ == nullptr || name == nullptr || std::strcmp(name, quzName_) != 0 ||
      connectMessage_ == nullptr)
    return 0;
  // A copy is needed because connectToQuz frees and replaces connectMessage_, while the text is
  // used once more afterwards.
  const std::string message = connectMessage_;
  connectToQuz(message.c_str());
  // The server may have been connected already: the handshake then sent nothing.
  return sendToQuz(message.c_str());
}

int VEMC::handleWait() {
  RCPW::handleWait();
  if (quzHost_ != nullptr && !isConnected(quzName_)) {
    // Connection failures are retried inside this call, so an error means refused arguments or a
    // quit request. Trying again would not help, and the task ends.
    if (subscribeToQuz(passwd_.c_str(), priority_, fileType_, 0, backlog_,
                       taskType_ == QUZTASK ? 1 : 0, where_, backsince_, backto_) != 0) {
      fmt_error("%s:error connecting to %s. Quitting", name_, quzHost_);
      quit_ = 1;
      return 1;
    }
  }
  if (!resubscribe_) return 0;
  struct statvfs fs;
  if (::statvfs(quzData_.quzData(), &fs) != 0)
    return fmt_error("%s: statvfs failed for %s file system because of %s", name_,
                     quzData_.quzData(), std::strerror(errno));
  // The free blocks are counted in units of this size; 1 stands in for a reported 0, which would
  // otherwise be a division by zero.
  const unsigned long frag = fs.f_frsize ? fs.f_frsize : 1;
  // Dividing the limit instead of multiplying the block count avoids an overflow on large disks.
  // With blocks of 4096 bytes the limit is 25600 blocks.
  if (fs.f_bavail < MIN_FREE_BYTES / frag) {
    fmt_error("%s: File system full on %s: only %d MB are available. Waiting 1 minute", name_,
              quzData_.quzData(),
              static_cast<int>(static_cast<unsigned long long>(fs.f_bavail) * frag >> 20));
    retryWait(static_cast<unsigned>(vemcTimeOuts().diskFullWait));
    // The request flag is still set, so the next call measures the free space again.
    return 1;
  }
  // A slave server subscribes again as a plain subscriber.
  int rc = subscribeToQuz(passwd_.c_str(), priority_, fileType_, 0, true, 0, where_, backsince_,
                          backto_);
  // When the server is already connected, the call above only stores the new text; this one sends
  // it.
  if (rc == 0) rc = resubscribeToQuz(quzName_);
  if (rc != 0) return rc;
  // Cleared only after the message was sent, so a failed attempt is repeated on a later call.
  resubscribe_ = 0;
  if (std::strcmp(backto_, "*") != 0)
    log_message("%s: There are %d available blocks: resubscribed to %s with backlog from %s to %s",
                name_, static_cast<int>(fs.f_bavail), quzName_, backsince_, backto_);
  else
    log_message("%s: There are %d available blocks: resubscribed to %s with backlog from %s", name_,
                static_cast<int>(fs.f_bavail), quzName_, backsince_);
  return 0;
}

int VEMC::sendError(const char* name) {
  // The resubscription sends through send, which calls sendError again if it fails. That second
  // call ends here with the flag cleared, so the recursion goes no deeper.
  if (resubscribing) {
    resubscribing = false;
    return 0;
  }
  if (quzName_ != nullptr && name != nullptr && std::strcmp(name, quzName_) == 0) {
    // At the end of the process a lost server is not waited for.
    if (cleaningUp_) return 0;
    log_message("%s: resubscribing to QUZ", name_);
    resubscribing = true;
    return resubscribeToQuz(name);
  }
  return RCPW::sendError(name);
}

// Losing the server blocks the task in connectToQuz until it is reached again or the task quits.
// Without a stored message there was no subscription to restore, and nothing is sent.
int VEMC::disconnected(const char* name) {
  RCPW::disconnected(name);
  if (quzName_ != nullptr && name != nullptr && std::strcmp(name, quzName_) == 0 &&
      connectMessage_ != nullptr) {
    const std::string message = connectMessage_;
    return connectToQuz(message.c_str());
  }
  return 0;
}

int VEMC::machineLost(const char* name) { return disconnected(name); }

int VEMC::cleanup() {
  // A worker's copy of the subscription is not its own to end.
  if (quzHost_ != nullptr && connectMessage_ != nullptr && !vemsInDetachedWorker()) {
    // Set before the send: if the server is gone, sendError sees the flag and returns instead of
    // entering the endless reconnect loop. The result of the send is ignored, so the base cleanup
    // runs in either case.
    cleaningUp_ = true;
    sendToQuz((std::string("UNSUBSCRIBE\t") + name_).c_str());
  }
  return RCPW::cleanup();
}
