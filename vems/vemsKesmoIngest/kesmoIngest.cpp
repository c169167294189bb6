#include "kesmoIngest.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "TimeStamp.h"
#include "kesmo.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

constexpr size_t PATH_SIZE = 1024;

char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

}  // namespace

kesmoIngest::kesmoIngest(const char* name, const char* id, const char* quzHost, const char* quzid,
                         const char* quzData, const char* polldir, const char* backlogdir,
                         int verbose, int priority, const char* logpath, const char* logname,
                         const char* baddir, const char* kesmoServers, const char* kesmoHost,
                         int kesmoPort, bool logdb, const char* where, FileType filetype,
                         bool backlog, const char* backsince, const char* backto, int cleanup,
                         int kesmoTimeout, int kesmoWait)
    : VEMC(name, SUBSCRIBER, id, quzHost, quzid, quzData, polldir, backlogdir, verbose, priority,
           logpath, logname, baddir, logdb, backlog, backsince, backto, filetype, where, 1, 1),
      kesmoServers_(copy(kesmoServers)),
      kesmoHost_(copy(kesmoHost ? kesmoHost : "")),
      kesmoPort_(kesmoPort),
      cleanup_(cleanup),
      kesmoTimeout_(kesmoTimeout),
      kesmoWait_(kesmoWait) {
  if (status_ != 0) return;
  cleanupFiles_ = false;
  if (kesmoServers_ != nullptr) {
    log_message("Parsing kesmo servers \"%s\"", kesmoServers_);
    if (kesmoParseSrvList(kesmoServers_) == 1) {
      fmt_error("Could not parse kesmo servers \"%s\"", kesmoServers_);
      status_ = -1;
    }
  }
}

kesmoIngest::~kesmoIngest() {
  std::free(const_cast<char*>(kesmoServers_));
  std::free(const_cast<char*>(kesmoHost_));
}

int kesmoIngest::deliver(const char* path, int type, std::string& reply) {
  kesmoSTATUS status;
  std::memset(&status, 0, sizeof status);
  const char* server = kesmoServers_ ? kesmoServers_ : kesmoHost_;
  const float timeout = static_cast<float>(kesmoTimeout_);
  if (type == FITSFRAME) {
    log_message("sending FITS FILE %s to KESMO server %s", path, server);
    kesmoArchive(kesmoHost_, kesmoPort_, timeout, path, "", 1, kesmoWait_, &status);
  } else {
    log_message("sending NON-FITS FILE %s to KESMO server %s", path, server);
    kesmoParList params;
    kesmoResetParArray(&params);
    const std::string seconds =
        kesmoTimeout_ == -1 ? "-1" : std::to_string(std::lround(static_cast<double>(timeout)));
    kesmoAddParAndVal(&params, "no_versioning", "1");
    kesmoAddParAndVal(&params, "wait", std::to_string(kesmoWait_).c_str());
    kesmoAddParAndVal(&params, "time_out", seconds.c_str());
    kesmoAddParAndVal(&params, "compression", "compress");
    kesmoAddParAndVal(&params, "compression_ext", "Z");
    kesmoAddParAndVal(&params, "target_mime_type", "application/c-octet-stream");
    kesmoGenSendData(kesmoHost_, kesmoPort_, kesmoCMD_ARCHIVE, timeout, path,
                     "application/octet-stream", &params, &status);
  }
  reply = status.message;
  const int done = kesmoSuccess(&status) || kesmoLogCodeInStatus(&status, kesmoLOG_BAD_FILE);
  kesmoFreeStatus(&status);
  return done ? 0 : 1;
}

void kesmoIngest::linkDelivered(const char* id, const char* archiveName, const char* stored) {
  // The night comes from the peer: it must stay one directory below the backlog root.
  if (!isPlainFileName(id)) {
    fmt_error("%s: invalid night directory '%s'", name_, id ? id : "");
    return;
  }
  char dir[PATH_SIZE];
  if (backlogdir_.getDir(dir, sizeof dir, id, 1) != 0) return;
  const std::string link = std::string(dir) + "/" + fileBasename(archiveName);
  if (::symlink(stored, link.c_str()) == 0) {
    if (verbose_ > 1)
      log_message("%s: created symbolic link %s to %s", name_, link.c_str(), stored);
  } else if (errno == EEXIST) {
    if (verbose_)
      log_message("%s: [WARNING] symbolic link %s already existing", name_, link.c_str());
  } else {
    const int err = errno;
    fmt_error("%s: error creating symbolic link %s. %d: %s", name_, link.c_str(), err,
              std::strerror(err));
  }
}

int kesmoIngest::received(const char* name, Mem& message, int type, char* id,
                          const char* archiveName, const char* msgName, const char* origName) {
  RCPW::received(name, message, type, id, archiveName, msgName, origName);
  const char* stored = message.filename(0);
  if (stored == nullptr) return 1;
  std::string reply;
  if (deliver(stored, type, reply) != 0) {
    fmt_error("couldn't deliver %s to KEST. Reply from KESMO was: %s.  Waiting %d seconds", stored,
              reply.c_str(), RETRY_WAIT_);
    retryWait(RETRY_WAIT_);
    // Taken after the pause: the files behind this one get their turn first.
    if (msgName != nullptr) failedAt_[msgName] = TimeStamp::now();
    return 1;
  }
  if (msgName != nullptr) failedAt_.erase(msgName);
  log_message("delivered %s to KEST. Reply from KESMO was: %s", stored, reply.c_str());
  if (std::strcmp(quzData_.quzData(), backlogdir_.quzData()) != 0)
    linkDelivered(id, archiveName, stored);
  if (cleanup_ == 1) {
    if (verbose_)
      log_message("%s: deleting file %s after delivery to KESMO", name_, fileBasename(stored));
    ::unlink(stored);
  }
  return 0;
}

char** kesmoIngest::getDirectoryListing(const char* dir, const char* const* suffixes,
                                        int (*compar)(const void*, const void*), int maxFiles) {
  char** list = RCPW::getDirectoryListing(dir, suffixes, compar, maxFiles);
  if (list == nullptr || failedAt_.empty()) return list;
  const double now = TimeStamp::now();
  for (auto it = failedAt_.begin(); it != failedAt_.end();)
    it = now - it->second > RETRY_WAIT_ ? failedAt_.erase(it) : std::next(it);
  size_t n = 0;
  while (list[n] != nullptr) ++n;
  // Stable: the failed ones keep their order among themselves, as do the others.
  std::stable_partition(list, list + n, [&](const char* path) { return !failedAt_.count(path); });
  return list;
}

int kesmoIngest::makeReportInfo(std::ostream& os) {
  int rc = VEMC::makeReportInfo(os);
  const char* version = kesmoVersion();
  if (where_ != nullptr) os << "Using filter: " << where_ << "\n";
  os << "Kesmo Version: " << (version ? version : "") << "\n";
  os << "Kesmo Servers: " << (kesmoServers_ ? kesmoServers_ : "") << "\n";
  os << "Kesmo Host: " << (kesmoHost_ ? kesmoHost_ : "") << "\n";
  os << "Kesmo Port: " << kesmoPort_ << "\n";
  os << "Kesmo Timeout: " << kesmoTimeout_ << "\n";
  os << "Kesmo Wait: " << kesmoWait_ << "\n";
  os << "Cleanup: " << cleanup_ << "\n";
  return rc;
}
