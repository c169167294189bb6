// The server's plain messages, the answer to HAVE lists, the senders of files and the
// report.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "TimeStamp.h"
#include "VEMC.h"
#include "vemsLogText.h"
#include "merrowMessages.h"

// Splits the message in place at its first tab, so the caller's buffer is changed: "HAVE\ta\tb"
// becomes the command "HAVE" and the arguments "a\tb". Without a tab the arguments are null, which
// checkForFiles accepts. Only HAVE can return a nonzero status.
int VEMC::received(const char* name, char* message, int, int, const char*) {
  char* tab = std::strchr(message, '\t');
  char* arguments = nullptr;
  if (tab != nullptr) {
    *tab = '\0';
    arguments = tab + 1;
  }
  const char* command = message;
  if (verbose_)
    log_message("%s: received message %s from %s", name_, vemsLogText(command).c_str(), name);
  if (std::strcmp(command, "HAVE") == 0) return checkForFiles(arguments);
  if (std::strcmp(command, "INFO") == 0) {
    reportInfo(name);
    return 0;
  }
  if (std::strcmp(command, "RESUBSCRIBE") == 0) {
    // Only a flag is set here; no subscription is sent from within the message handler.
    resubscribe_ = 1;
    return 0;
  }
  // Compares the first eight characters alone, so a command with something appended to the word is
  // obeyed too.
  if (std::strncmp(command, "SHUTDOWN", 8) == 0) {
    quit();
    return 0;
  }
  // Reported once: kept, the message would be read again at every pass.
  error("unknown message received: ", vemsLogText(command).c_str(), 0);
  return 0;
}

// Answers a list of offered files by asking for those not yet in the backlog directory, all in one
// message. With "a\tb\tc" offered and b present, it sends "REQUEST\ta\tc" and counts 2. The list
// is cut up in place by strtok_r, which also skips empty fields.
int VEMC::checkForFiles(char* filenames) {
  if (filenames == nullptr || *filenames == '\0' || quzHost_ == nullptr) {
    writeReqFileNum(0);
    return 0;
  }
  std::string request = "REQUEST";
  int count = 0;
  char* save = nullptr;
  for (char* file = strtok_r(filenames, "\t", &save); file; file = strtok_r(nullptr, "\t", &save)) {
    const std::string path = std::string(backlogdir_.quzData()) + "/" + file;
    struct stat st;
    // The lstat makes a symbolic link count as present even when its target is gone, so such a
    // file is not requested again.
    if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) continue;
    request += "\t";
    request += file;
    if (verbose_) log_message("Requesting %s", file);
    ++count;
  }
  int status = 0;
  if (count > 0) status = sendToQuz(request.c_str());
  // The count is passed on even when it is 0 or the request could not be sent.
  writeReqFileNum(count);
  return status;
}

int VEMC::writeReqFileNum(int) { return 0; }

// Loads the file, checks it by type and sends it to the QUZ task. A type other than FITSFRAME or
// PAFFILE goes through the operations log check. A file that cannot be loaded or is refused gives
// 1 before anything is sent; otherwise the result is that of send.
int VEMC::archiveFile(const char* filename, int wait, int type) {
  if (quzHost_ == nullptr) return error("no QUZ host defined (use -quzhost option)", "", 0);
  Mem file(filename, Mem::FILE_DEFAULTS, 0);
  if (file.status() != 0) return 1;
  int verified = type == FITSFRAME ? verifyFrame(file)
                 : type == PAFFILE ? verifyPAFFile(file)
                                   : verifyOperationsLog(file);
  if (verified != 0) return 1;
  if (type == PAFFILE)
    log_message("%s: attempting to send PAF file %s to %s on %s", name_, filename, quzName_,
                quzHost_);
  else if (type == OPERATIONSLOG)
    log_message("%s: attempting to send operations log file %s to %s on %s", name_, filename,
                quzName_, quzHost_);
  return send(quzHost_, quzName_, file, wait, type, id_, 0);
}

int VEMC::archiveFrame(const char* filename, int wait) {
  return archiveFile(filename, wait, FITSFRAME);
}

int VEMC::archivePAFile(const char* filename, int wait) {
  return archiveFile(filename, wait, PAFFILE);
}

int VEMC::archiveOperationsLog(const char* filename, int wait) {
  return archiveFile(filename, wait, OPERATIONSLOG);
}

// received passes the sender's name as task, so the report goes back to whoever asked. With a null
// task the same text goes to the log. The result is 0 even if the send fails.
int VEMC::reportInfo(const char* task) {
  std::ostringstream report;
  makeReportInfo(report);
  if (task != nullptr)
    send(task, report.str().c_str(), 1, 0, "rcp", 0);
  else
    log_message("%s", report.str().c_str());
  return 0;
}

int VEMC::makeReportInfo(std::ostream& os) {
  // Several of these paths may be unset, and streaming a null char pointer is undefined, so null
  // is shown as empty text.
  auto text = [](const char* value) { return value ? value : ""; };
  auto yesNo = [](bool value) { return value ? "Yes" : "No"; };
  os << "REPORT\t" << text(name_) << "\n";
  os << "Version: "
     << "4.3.7"
     << "\n";
  os << "Timestamp: " << TimeStamp().getTimeStamp() << "\n";
  os << "Task name: " << text(name_) << "\n";
  os << "Log path:  " << text(logpath_) << "\n";
  os << "Data path: " << text(quzData_.quzData()) << "\n";
  os << "Polling path: " << text(tmpdir_) << "\n";
  os << "Bad dir path: " << text(baddir_) << "\n";
  os << "Database log: " << yesNo(logdb_) << "\n";
  // quzName_ and the connection state are reported only when a host is configured.
  if (quzHost_ != nullptr) {
    if (const char* config = std::getenv("QUZ_CONFIG"))
      os << "Connection String: " << config << "\n";
    os << "QUZ host: " << quzHost_ << "\n";
    os << "QUZ Status: " << (isConnected(quzName_) ? "" : "NOT ") << "connected to " << quzName_
       << "\n";
  }
  if (taskType_ == SUBSCRIBER) {
    os << "File type: " << static_cast<int>(fileType_)
       << " ( 1=Fits, 2=Paf, 3=Logs, 4=All, 5=Others files )"
       << "\n";
    os << "Priority: " << priority_ << "\n";
    os << "Backlog: " << yesNo(backlog_) << "\n";
    os << "Backlog since: " << text(backsince_) << "\n";
    os << "Backlog to: " << text(backto_) << "\n";
    os << "Backlog path: " << text(backlogdir_.quzData()) << "\n";
  }
  os << "Bulk messages sent: " << bulkMessagesSent_ << "\n";
  os << "Bulk messages received: " << bulkMessagesReceived_ << "\n";
  // Bytes are turned into units of 1024 and the fraction is cut off: 2047 bytes per second are
  // shown as 1 KB/sec.
  os << "Average throughput: " << static_cast<int>(avgTransferBytesPerSec_ / 1024) << " KB/sec\n";
  return 0;
}

// Turns the MJD into a TimeStamp and leaves the naming to quzData_. getArchFileName comes through
// here for dated frames, with create set to 1.
int VEMC::getFitsFilename(char* filename, const char* id, double timestamp, int create) {
  return quzData_.getFitsFilename(filename, id, TimeStamp(timestamp), create);
}
