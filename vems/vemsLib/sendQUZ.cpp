/*
 * Sends one file to a QUZ task on a given host. sendQUZ checks its arguments and builds the names
 * of both sides; vemsSendFile then splits the log path, sets up an RCPW, locates the task, checks
 * the file and starts the transfer. Each step ends the call with an error status when it fails, so
 * the file's mode is not touched before the task has been found.
 */
#include "sendQUZ.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "RCPW.h"
#include "merrowMessages.h"

namespace {

// A missing or unreadable file is an error of the caller's request here, unlike the
// supplier's pickup, where such a link is simply passed over.
int checkReadable(const char* filename) {
  struct stat st;
  if (::stat(filename, &st) != 0) return sys_error("Can't stat: ", filename);
  // stat succeeds without read permission on the file, so only opening it shows that it can be
  // read.
  int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sys_error("can't open file: ", filename);
  ::close(fd);
  return 0;
}

}  // namespace

int vemsSendFile(const char* filename, const char* upperId, const char* ownName,
                 const char* quzName, const char* quzhost, const char* logpathname, int verbose) {
  std::string logpath = logpathname ? logpathname : "-";
  std::string logname;
  // Splits the log path into directory and name: "/var/log/a.log" gives "/var/log" and "a.log",
  // "/a.log" gives "/" and "a.log", and "a.log" gives "." and "a.log". A lone "-", also used for
  // null, stays as it is and passes a null name.
  const size_t slash = logpath.rfind('/');
  if (slash != std::string::npos) {
    logname = logpath.substr(slash + 1);
    logpath = slash == 0 ? "/" : logpath.substr(0, slash);
  } else if (logpath != "-") {
    logname = logpath;
    logpath = ".";
  }
  std::unique_ptr<RCPW> rcpw(new RCPW(ownName, nullptr, verbose, logpath.c_str(),
                                      logname.empty() ? nullptr : logname.c_str(), 0, 0));
  if (rcpw->status() != 0) return error("sendQUZ: error initializing sendQUZ", "", 0);
  if (rcpw->locate(quzhost, quzName, 1) != 0)
    return error("sendQUZ: unable to locate QUZ task ", quzName, 0);
  int rc = checkReadable(filename);
  if (rc != 0) return rc;
  // A bulk message is the data file itself, read-only before it is linked or copied.
  if (::chmod(filename, 0444) != 0 && verbose >= 1)
    log_message("%s: can't make %s read-only", ownName, filename);
  return rcpw->tryTransferToQuz(filename, upperId, quzName, 0, 0);
}

int sendQUZ(const char* filename, const char* id, const char* quzhost, const char* logpathname,
            int verbose) {
  if (quzhost == nullptr) return error("sendQUZ: no QUZ host defined (use -quzhost option)", "", 0);
  if (filename == nullptr)
    return error("sendQUZ: filename to be transferred missed (use -file option)", "", 0);
  // The argument takes precedence; the environment is read only when it is null.
  if (id == nullptr) id = std::getenv("VEMS_ID");
  if (id == nullptr) return error("sendQUZ: no id defined (use -id option)", "", 0);
  if (std::strlen(id) > 6)
    return error(
        "The value for the sendQUZ -id option should be a 6 max character string indicating the "
        "source telescope or instrument, not: ",
        id, 0);
  std::string upper = id;
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char* host = RCPW::getHostName();
  char own[512];
  // The precision limits the host part to 32 characters, in the own name as in the QUZ name below.
  std::snprintf(own, sizeof own, "PELNOVEMC-%.32s", host ? host : "");
  // The host name is owned here and is released once it has been copied into own.
  std::free(host);
  const std::string ownName = std::string(own) + "-" + upper;
  char quzName[512];
  std::snprintf(quzName, sizeof quzName, "QUZ-%.32s", quzhost);
  return vemsSendFile(filename, upper.c_str(), ownName.c_str(), quzName, quzhost, logpathname,
                      verbose);
}
