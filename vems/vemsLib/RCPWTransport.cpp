// Message files and their delivery into other tasks' poll directories.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "QuzData.h"
#include "RCPW.h"
#include "VemsAtomicFile.h"
#include "vemsLogText.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsShellQuote.h"

namespace {

// Delivers messages by placing a file in the recipient's poll directory, under a dot name that
// carries the sequence number, type, sender and recipient. The send overloads lead to trySend,
// which connects to the peer if needed, builds that name and hands a local file to transfer, which
// links it, copies it or runs rcp. Connecting is itself a send: a control message with this task's
// own directory takes the same path, and handleCtrlMessage stores such a message when one arrives.
// The task records share host, user, directory and connection state between these steps.
// tryTransferToQuz bypasses send and keeps its own growing retry delay.
constexpr size_t NAME_SIZE = 2048;

// The length test comes first so that text + n - m never points before the start of a text shorter
// than the suffix.
bool endsWith(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// A file that cannot be examined counts as 0 bytes, so the result does not tell a missing file
// from an empty one.
long fileSize(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Names whose connect message is being sent by this thread. With a full task table
// every lookup of a peer gives a new record, which is never connected: the send of
// the connect message would start another connect, without end.
thread_local std::set<std::string> connecting;

// Retry delay of tryTransferToQuz, process-wide; 0 until the first call.
int retryDelay = 0;

}  // namespace

// A failed delivery is reported through sendError, which a derived class may use to start a
// reconnection, as VEMC does. The caller sees only 0 or 1, not the status of trySend.
int RCPW::send(const char* host, const char* name, const Mem& message, int wait, int type,
               const char* id, int ctrlflag) {
  if (trySend(host, name, message, wait, type, id, ctrlflag) != 0) {
    fmt_error("send to %s failed", name);
    sendError(name);
    return 1;
  }
  return 0;
}

int RCPW::send(const char* host, const char* name, const void* message, int length, int wait,
               int type, const char* id, int ctrlflag) {
  // Refused before the cast to size_t, where -1 would become a huge buffer size. A length of 0 is
  // valid and sends an empty message.
  if (length < 0) return 1;
  Mem buffer(static_cast<size_t>(length));
  if (buffer.status() != 0 || (length > 0 && buffer.myptr() == nullptr)) return 1;
  if (length > 0) std::memcpy(buffer.myptr(), message, static_cast<size_t>(length));
  return send(host, name, buffer, wait, type, id, ctrlflag);
}

int RCPW::send(const char* host, const char* name, const char* message, int wait, int type,
               const char* id, int ctrlflag) {
  // The cast to void selects the overload with a length. A null text is sent as an empty message,
  // and the terminating zero is not part of what is sent.
  return send(host, name, static_cast<const void*>(message),
              static_cast<int>(message ? std::strlen(message) : 0), wait, type, id, ctrlflag);
}

int RCPW::send(const char* name, const Mem& message, int wait, int type, const char* id,
               int ctrlflag) {
  // The forms without a host pass null down to connect, which then puts this task's own host in
  // its place.
  return send(nullptr, name, message, wait, type, id, ctrlflag);
}

int RCPW::send(const char* name, const void* message, int length, int wait, int type,
               const char* id, int ctrlflag) {
  return send(nullptr, name, message, length, wait, type, id, ctrlflag);
}

int RCPW::send(const char* name, const char* message, int wait, int type, const char* id,
               int ctrlflag) {
  return send(nullptr, name, message, wait, type, id, ctrlflag);
}

// The staged copy of a text message: 0600 whatever the umask, as it may carry a
// subscription password; links and rcp -p keep the mode.
int RCPW::stageText(const Mem& message, char* path, size_t size) {
  // The name depends only on the process number, so a process has one staging path, which the next
  // text message uses again.
  std::snprintf(path, size, "%s/.rcpw%d", tmpdir_, static_cast<int>(::getpid()));
  return vemsStageFile(path, message.myptr(), message.size());
}

int RCPW::trySend(const char* host, const char* name, const Mem& message, int wait, int type,
                  const char* id, int ctrlflag) {
  RCPWTask* task = RCPWTask::findTask(name);
  // The first message to a peer triggers the connect message. The nested send for it comes back
  // here with connected already set by connect, and so goes straight on to the transfer.
  if (!task->connected && connect(host, name, wait) != 0) return 1;
  // A record from a full table is new at every lookup and may know no directory.
  if (task->rdir() == nullptr)
    return fmt_error("%s: no poll directory known for task %s", name_, name);
  if (id == nullptr || *id == '\0') id = "rcp";
  char local[NAME_SIZE];
  char remote[NAME_SIZE];
  // A message backed by a file is delivered from that file as bulk. One without a file name is
  // first written to a staging file, because transfer works on paths only.
  const bool isFile = message.filename(0) != nullptr;
  if (isFile) {
    if (verbose_ >= 2)
      log_message("%s: sending bulk message (%d bytes) to %s", name_,
                  static_cast<int>(message.size()), name);
    // The mode is changed before the delivery because a hard link shares the inode and rcp -p
    // copies the mode: the recipient gets a read-only file either way.
    std::snprintf(local, sizeof local, "%s", message.filename(0));
    ::chmod(local, 0444);
    std::snprintf(remote, sizeof remote, "%s/.%s,%u,%d,%s,%s,%s.%s", task->rdir(), id,
                  task->nextSeq(), type, fileBasename(local), name_, name, "bulk");
  } else {
    const char* suffix = ctrlflag ? "ctrl" : "plain";
    if (verbose_ >= 2) log_message("%s: sending %s message to %s", name_, suffix, name);
    int rc = stageText(message, local, sizeof local);
    if (rc != 0) return rc;
    // The fields keep the order of the bulk name, with xxx where the file name would be. For id
    // rcp, sequence number 7, type 0, sender A and recipient B, a control message is called
    // .rcp,7,0,xxx,A,B.ctrl.
    std::snprintf(remote, sizeof remote, "%s/.%s,%u,%d,xxx,%s,%s.%s", task->rdir(), id,
                  task->nextSeq(), type, name_, name, suffix);
  }
  transferStartTime_ = static_cast<time_t>(TimeStamp::now());
  // A text's staged copy goes with the delivery; the local data file stays.
  int status = transfer(local, task->host(), task->user(), remote, wait, isFile ? 0 : 1, name);
  // The transfer removes the staged copy only after a success, so a failed one has to be removed
  // here.
  if (!isFile && status != 0) ::unlink(local);
  // Called for failed deliveries too; the status tells them apart.
  sent(name, message, status);
  return status;
}

// Tries the cheapest way first: a hard link, then a local copy if the directories are on different
// file systems, then rcp. With wait 0 the shell puts the copy in the background, so a result of 0
// then means that it was started, not that it arrived.
int RCPW::transfer(const char* localfile, const char* host, const char* user,
                   const char* remotefile, int wait, int rmflag, const char* name) {
  const char* bg = wait ? "" : "&";
  const std::string qlocal = vemsShellQuote(localfile);
  // Copies are written under this name and renamed when complete, so a reader of the poll
  // directory never finds a half-written file under the final name. A hard link needs no such
  // step, as it appears whole.
  const std::string tmp = std::string(remotefile) + ".tmp";
  // The local route needs both the same host and the same user, or no host at all. Another user on
  // this host is served by rcp, which logs in as that user.
  if (host == nullptr ||
      (std::strcmp(host, host_) == 0 && user != nullptr && std::strcmp(user, user_) == 0)) {
    if (verbose_ >= 2)
      log_message("%s: trying hard-linking %s to %s", name_, localfile, remotefile);
    // The file a symbolic link leads to is linked, never the link itself.
    if (::linkat(AT_FDCWD, localfile, AT_FDCWD, remotefile, AT_SYMLINK_FOLLOW) == 0) {
      if (rmflag) {
        if (verbose_ >= 2)
          log_message("%s: remove local file %s after hard-link", name_, localfile);
        ::unlink(localfile);
      }
      return 0;
    }
    // A target that is already there counts as delivered and is not overwritten.
    if (errno == EEXIST) return 0;
    // Only a link across file systems leads to the local copy. Other link errors, and a copy
    // command that fails, fall through to rcp below.
    if (errno == EXDEV) {
      if (verbose_ >= 2) log_message("%s: failed to hard-link trying to copy it", name_);
      // The local file goes only after the move succeeded, inside the command.
      std::string body = "cp -f " + qlocal + " " + vemsShellQuote(tmp) + " && mv -f " +
                         vemsShellQuote(tmp) + " " + vemsShellQuote(remotefile);
      if (rmflag) body += " && rm -f " + qlocal;
      std::string cmd;
      // The explicit exit 1 keeps the failure visible: without it, a successful rm of the
      // temporary file would become the status of the whole command. The background form has
      // nobody waiting for its status and only tidies up.
      if (wait)
        cmd = body + " || { rm -f " + vemsShellQuote(tmp) + "; exit 1; }";
      else
        cmd = "( " + body + " || rm -f " + vemsShellQuote(tmp) + " ) >/dev/null 2>&1 " + bg;
      if (runCommand(cmd.c_str()) == 0) {
        if (rmflag && verbose_ >= 2)
          log_message("%s: remove local file %s after the copy", name_, localfile);
        return 0;
      }
    }
  }
  if (verbose_ >= 2) log_message("%s: trying rcp %s to %s", name_, localfile, remotefile);
  const std::string rhost = host ? host : host_;
  const std::string ruser = user ? user : user_;
  const std::string rsh =
      std::string(rshCmd_) + " " + vemsShellQuote(rhost) + " -l " + vemsShellQuote(ruser) + " -n ";
  const std::string moveRemote = "mv -f " + vemsShellQuote(tmp) + " " + vemsShellQuote(remotefile);
  const std::string removeRemote = "rm -f " + vemsShellQuote(tmp);
  // The remote path is read by the remote shell: quoted for it, then for ours.
  std::string body = "rcp -p " + qlocal + " " +
                     vemsShellQuote(ruser + "@" + rhost + ":" + vemsShellQuote(tmp)) + " && " +
                     rsh + vemsShellQuote(moveRemote);
  if (rmflag) body += " && rm -f " + qlocal;
  std::string cmd;
  // Same scheme as for the local copy, except that the temporary file is on the other host and has
  // to be removed through the remote shell.
  if (wait)
    cmd = body + " || { " + rsh + vemsShellQuote(removeRemote) + "; exit 1; }";
  else
    cmd = "( " + body + " || " + rsh + vemsShellQuote(removeRemote) + " ) >/dev/null 2>&1 " + bg;
  int status = runCommand(cmd.c_str());
  if (status != 0) {
    runCommand((rsh + vemsShellQuote(removeRemote)).c_str());
  } else if (rmflag && verbose_ >= 2) {
    log_message("%s: remove local file %s after the rcp", name_, localfile);
  }
  // Only deliveries that went through rcp get this far; links and local copies have returned
  // above.
  if (name != nullptr) {
    updateStatistics(fileSize(localfile), "to", name);
    if (status == 0 && endsWith(remotefile, ".bulk")) ++bulkMessagesSent_;
  }
  return status;
}

// Fills in the record of a peer from QUZ_CONFIG, which has the form user@host:directory. The host
// comes from the argument, and the one in the variable is only needed for the text to parse. The
// host is set even for a task already located, whose user and directory stay as they are.
int RCPW::locate(const char* host, const char* name, int) {
  RCPWTask* task = RCPWTask::findTask(name);
  task->host(host);
  if (task->located) return 0;
  const char* config = std::getenv("QUZ_CONFIG");
  if (config == nullptr) return error("The environment variable QUZ_CONFIG is not set", "", 0);
  // Each field width in the scan is one less than its buffer, which leaves room for the
  // terminating zero.
  char user[256], rhost[256], dir[1024];
  if (std::sscanf(config, "%255[^@]@%255[^:]:%1023s", user, rhost, dir) != 3)
    return fmt_error("Unable to parse the rcp string %s", config);
  task->user(user);
  task->rdir(dir);
  task->located = 1;
  return 0;
}

// Makes sure the peer has a directory before the connect message is sent, since the message is
// delivered into that directory. Returns 0 without sending anything if the peer is connected or
// its connect message is already on its way.
int RCPW::connect(const char* host, const char* name, int wait) {
  if (host == nullptr) host = host_;
  if (host == nullptr) return 1;
  RCPWTask* task = RCPWTask::findTask(name);
  if (!task->located) {
    int rc = locate(host, name, wait);
    if (rc != 0) return rc;
  }
  if (task->connected || connecting.count(name)) return 0;
  return connect(name, wait);
}

int RCPW::connect(const char* name, int) {
  RCPWTask* task = RCPWTask::findTask(name);
  if (task->connected || name == nullptr || connecting.count(name)) return 0;
  task->connected = 1;  // sending needs a connected peer
  connecting.insert(name);
  RCPWTask* self = RCPWTask::findTask(name_);
  // The layout must match the scan in handleCtrlMessage: name, tab, then user@host:directory. It
  // tells the peer where to put its answers.
  char text[2048];
  std::snprintf(text, sizeof text, "%s\t%s@%s:%s\n", name_, self->user(), self->host(),
                self->rdir());
  const int rc = send(nullptr, name, text, 1, 0, "rcp", 1);
  connecting.erase(name);
  if (rc != 0) {
    // The record is looked up again and the early mark taken back, so that the next send starts a
    // new connect.
    RCPWTask::findTask(name)->connected = 0;
    return 1;
  }
  // The hook runs after the connect message was delivered, and its result becomes the result of
  // the connect.
  return connected(name);
}

int RCPW::handleCtrlMessage(const char* filename) {
  Mem file(filename, Mem::FILE_DEFAULTS, 0);
  file.owner(1);
  if (file.status() != 0 || file.loadFileInMemory() != 0) return 1;
  const char* text = file.myptr() ? file.myptr() : "";
  if (verbose_ >= 1)
    log_message("%s: received ctrl message: '%s'", name_, vemsLogText(text).c_str());
  char name[256], user[256], host[256], dir[1024];
  if (std::sscanf(text, "%255s %255[^@]@%255[^:]:%1023s", name, user, host, dir) != 4)
    return error("can't parse control message: ", vemsLogText(text).c_str(), 0);
  RCPWTask* task = RCPWTask::findTask(name);
  task->host(host);
  task->user(user);
  task->rdir(dir);
  // The sender has given its address, so a reply needs neither QUZ_CONFIG nor a connect message
  // from this side.
  task->located = 1;
  task->connected = 1;
  return 0;
}

int RCPW::retryWait(unsigned seconds) {
  ::sleep(seconds);
  return 0;
}

// The number of seconds that the next failed transfer will sleep.
int RCPW::quzRetryDelay() { return retryDelay; }

// Sends a file without the connect step and without sendError, and leaves the local file in place.
// It makes one attempt per call: after a failure it sleeps and returns the status, and repeating
// is up to the caller.
int RCPW::tryTransferToQuz(const char* localfile, const char* senderId, const char* quzName,
                           int wait, int) {
  if (retryDelay == 0) retryDelay = wait;
  FileType type = OTHERSFILE;
  getTypefromSuffix(localfile, &type);
  std::string base = fileBasename(localfile);
  replaceMetachars(&base[0], '_');
  RCPWTask* quz = RCPWTask::findTask(quzName);
  struct stat st;
  // The first call follows a symbolic link, so a link that leads nowhere is refused as well. The
  // result is 0, which tells the caller that there is nothing to retry.
  if (::stat(localfile, &st) != 0 || ::lstat(localfile, &st) != 0) {
    sys_error("Can't stat: ", localfile);
    fmt_error("Can't transfer %s, skipping", localfile);
    return 0;
  }
  char remote[NAME_SIZE];
  std::snprintf(remote, sizeof remote, "%s/.%s,%u,%d,%s,%s,%s.bulk", quz->rdir(), senderId,
                quz->nextSeq(), static_cast<int>(type), base.c_str(), name_, quzName);
  if (verbose_ >= 1)
    log_message("%s: sending file %s (%d bytes) to %s on %s", name_, fileBasename(localfile),
                static_cast<int>(fileSize(localfile)), fileBasename(remote), quzName);
  // Waits whatever the caller's wait says, because the retry below needs the real outcome. Here
  // the parameter wait is the step of the delay in seconds.
  int status = transfer(localfile, quz->host(), quz->user(), remote, 1, 0, quzName);
  if (status != 0 && wait != 0) {
    fmt_error("%s: Transfer of file %s to %s failed: retrying after %d seconds", name_, localfile,
              quzName, retryDelay);
    retryWait(static_cast<unsigned>(retryDelay));
    // The delay grows by wait up to ten times wait, and a success sets it back. With wait 60,
    // successive failures sleep 60, 120, 180 and so on up to 600 seconds, then stay at 600.
    if (retryDelay < 10 * wait) retryDelay += wait;
  } else {
    retryDelay = wait;
  }
  return status;
}
