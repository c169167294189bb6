/*
 * Polls a directory for symbolic links and delivers the files behind them to the data handling
 * server. A pass goes from read() over the sorted listing to readEntry(), which picks the ready
 * files; processPollFile() chooses by suffix how each is sent, and all ways meet in
 * deliveryToQuz(). That one repeats a transfer until it succeeds or the task is told to quit, then
 * calls sent() to make the file writable again. The link is the record of pending work: it is
 * removed after the delivery, so a file interrupted by a stop is found again in the next run.
 */
#include "PELNOVEMC.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "FitsIO.h"
#include "RCPWTask.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

// Upper limit of links taken in one pass. It counts links as they are read, before sorting; the
// rest stay in the directory for a later pass.
constexpr int MAX_LINKS = 204800;
// The waiting step given to tryTransferToQuz when the caller of deliveryToQuz asks for waiting.
constexpr int RETRY_STEP = 30;

// The path of a link, allocated with strdup, and the modification time of its target. The path has
// to be freed by whoever ends up with the list.
typedef std::pair<char*, time_t> LinkEntry;

int compare_file_mtime(const LinkEntry& a, const LinkEntry& b) {
  return static_cast<int>(a.second - b.second);
}

}  // namespace

PELNOVEMC::PELNOVEMC(const char* name, const char* id, const char* quzhost, const char* quzid,
                     const char* quzdata, const char* polldir, const char* baddir, bool logdb,
                     int verbose, const char* logPath, const char* logName)
    : VEMC(name, SUPPLIER, id, quzhost, quzid, quzdata, polldir, quzdata, verbose, 600, logPath,
           logName, baddir, logdb, false, "*", "*", FITSFRAME, nullptr, 1, 1),
      polldir_(nullptr) {
  // When the base class failed to start, polldir_ stays null. The destructor can cope, as free
  // accepts a null pointer; callers have to check status() before using the object.
  if (status_ != 0) return;
  // Without a pickup directory the links are looked for in the data directory.
  if (polldir == nullptr || *polldir == '\0') {
    polldir_ = ::strdup(quzData_.quzData());
    return;
  }
  char abs[PATH_MAX];
  int changed = 0;
  // The path is made absolute where that works, and otherwise kept as given. Either way polldir_
  // is an own copy, freed in the destructor.
  polldir_ = ::strdup(fileAbsPath(polldir, abs, sizeof abs, changed) == 0 ? abs : polldir);
}

PELNOVEMC::~PELNOVEMC() { std::free(polldir_); }

char** PELNOVEMC::getDirectoryListing(const char* dir, const char* const*,
                                      int (*)(const void*, const void*), int) {
  // A null result means an error; an empty directory gives a list that holds just the closing null
  // pointer.
  DIR* d = ::opendir(dir);
  if (d == nullptr) return nullptr;
  std::vector<LinkEntry> links;
  while (static_cast<int>(links.size()) < MAX_LINKS) {
    struct dirent* entry = ::readdir(d);
    if (entry == nullptr) break;
    const std::string path = std::string(dir) + "/" + entry->d_name;
    struct stat st;
    // lstat looks at the link itself, so regular files and directories, "." and ".." among them,
    // are passed over.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    // A dangling link sorts first: it is removed at once.
    struct stat target;
    const time_t mtime = ::stat(path.c_str(), &target) == 0 ? target.st_mtime : 0;
    links.emplace_back(::strdup(path.c_str()), mtime);
  }
  ::closedir(d);
  // A stable sort keeps links whose targets have the same time in the order in which the directory
  // gave them.
  std::stable_sort(links.begin(), links.end(), [](const LinkEntry& a, const LinkEntry& b) {
    return compare_file_mtime(a, b) < 0;
  });
  // One element more than there are links: calloc leaves it null, and read() stops at it.
  char** list = static_cast<char**>(std::calloc(links.size() + 1, sizeof(char*)));
  if (list == nullptr) {
    for (auto& l : links) std::free(l.first);
    error("can't create memory for file list", "", 0);
    return nullptr;
  }
  // The strings now belong to the list and are released by the caller with freeDirectoryListing.
  for (size_t i = 0; i < links.size(); ++i) list[i] = links[i].first;
  return list;
}

int PELNOVEMC::read(int& n) {
  n = 0;
  char** list = getDirectoryListing(polldir_, nullptr, nullptr, MAX_LINKS);
  if (list == nullptr) {
    sys_error("can't open directory: ", polldir_);
    return 1;
  }
  int status = 0;
  // quit_ is looked at between links, so a stop request takes effect after the current link and
  // not in the middle of the list.
  for (char** entry = list; *entry && !quit_; ++entry) {
    sigset_t oldmask;
    // SIGQUIT is held back while one link is handled, so that it can't cut in between the delivery
    // and the removal of the link. It is let through again before the next link.
    blockSignal(SIGQUIT, &oldmask);
    status = readEntry(*entry, n);
    unBlockSignal(SIGQUIT, &oldmask);
    if (status != 0) break;
  }
  freeDirectoryListing(list);
  return status == 0 ? 0 : status;
}

// One link; non-zero ends the pass.
int PELNOVEMC::readEntry(const char* link, int& n) {
  log_message("%s: processing %s", name_, link);
  struct stat st, lst;
  // stat follows the link and fails when the target is gone. ENOENT from unlink means somebody
  // else has already removed the link, which is just as good.
  if (::stat(link, &st) != 0 || ::lstat(link, &lst) != 0) {
    sys_error("Can't stat file pointed by: ", link);
    if (::unlink(link) == 0 || errno == ENOENT)
      fmt_error("%s: the soft link %s does not point to a valid file: link removed", name_, link);
    else
      sys_error("can't unlink file: ", link);
    return 0;
  }
  // Mode 0444 is the sign that the instrument has finished the file. The comparison is exact: 0644
  // or 0400 does not count as ready, nor does an empty file.
  if ((st.st_mode & 07777) == 0444 && st.st_size > 0) {
    // A failed delivery keeps the link for another pass and returns 0, so the links after it still
    // get their turn.
    if (processPollFile(link) != 0) return 0;
    if (::unlink(link) != 0 && errno != ENOENT) return sys_error("can't unlink file: ", link);
    if (verbose_ > 1) log_message("%s: removed soft link %s", name_, link);
    ++n;
    return 0;
  }
  // Links that aren't ready are removed, not left for later. The instrument has to make a new link
  // once the file is complete and read-only.
  if (::unlink(link) != 0 && errno != ENOENT) {
    sys_error("can't unlink file: ", link);
  } else if (st.st_size == 0) {
    fmt_error("%s: soft link %s points to an empty file: link removed", name_, link);
  } else {
    fmt_error("%s: soft link %s does not point to a read-only file: link removed", name_, link);
  }
  // The refused link is journalled with status 1, under its own name since nothing was delivered.
  if (logdb_) insertLogdb(fileBasename(link), OTHERSFILE, 1, nullptr);
  return 0;
}

int PELNOVEMC::processPollFile(const char* filename) {
  // The suffix decides the message type; an unknown one goes out as OTHERSFILE. Frames take a
  // longer way, because their header is checked first.
  const std::string suffix = QuzData::fileSuffix(filename);
  if (suffix == "fits") return archiveFrame(filename, 1);
  if (suffix == "paf") return deliver(filename, PAFFILE);
  if (suffix == "log") return deliver(filename, OPERATIONSLOG);
  return deliver(filename, OTHERSFILE);
}

int PELNOVEMC::deliver(const char* filename, int type) {
  Mem file(filename, Mem::FILE_DEFAULTS, 0);
  // The file may have vanished since readEntry looked at it. The non-zero result keeps the link,
  // and the next pass sorts it out.
  if (file.status() != 0) return 1;
  return deliveryToQuz(quzHost_, quzName_, file, 0, 1, type, nullptr);
}

int PELNOVEMC::archiveFrame(const char* fitsLinkname, int wait) {
  int code = 0;
  char archName[1024] = "";
  // The return value is not needed: code and archName carry the result. A frame that fails the
  // check is still delivered, and code only changes how it is journalled.
  fitsFileCheck(fitsLinkname, code, archName);
  Mem file(fitsLinkname, Mem::FILE_DEFAULTS, 0);
  if (file.status() != 0) return 1;
  return deliveryToQuz(quzHost_, quzName_, file, code, wait, FITSFRAME, archName);
}

int PELNOVEMC::fitsFileCheck(const char* fitsFilename, int& fitsFileCode, char* archFilename) {
  fitsFileCode = 0;
  // The file is opened even with the journal off, so an unreadable frame gets code 4 in both
  // cases. The caller's name buffer must hold 1024 bytes.
  std::unique_ptr<FitsIO> fits(FitsIO::read(fitsFilename));
  if (!fits) {
    fitsFileCode = 4;
    std::snprintf(archFilename, 1024, "%s", fitsFilename);
    return 1;
  }
  // The archive name is used for the journal alone, so without a journal the work ends here and
  // the name stays empty.
  if (!logdb_) return 0;
  double mjd = 0;
  // A start time that is missing or not above 48347 can't give a usable name. For example, 54163.5
  // passes, while 0 leads to code 3.
  if (fits->get("MJD-OBS", mjd) != 0 || mjd <= 48347) {
    fitsFileCode = 3;
    fmt_error("Invalid MJD-OBS=%lf for file %s. Keyword not taken into account", mjd, fitsFilename);
    return 1;
  }
  return quzData_.getFitsFilename(archFilename, id_, TimeStamp(mjd), 0);
}

int PELNOVEMC::deliveryToQuz(const char*, const char* quzName, const Mem& message, int fitsFileCode,
                             int wait, int type, const char* archFilename) {
  // Set once before the loop, so the time covers all attempts and not just the last.
  setTransferStartTime(static_cast<time_t>(TimeStamp::now()));
  const char* link = message.filename(1);
  for (;;) {
    // The path of the link is sent, not that of its target. Without wait the step is 0.
    const int rc = tryTransferToQuz(link, id_, quzName, wait ? RETRY_STEP : 0, 0);
    // Runs on every round, so each failed attempt leaves its own journal entry with its rc. A
    // checked frame is listed under its archive name with the link name beside it, a frame with a
    // fault code under the link name, and other types under directory and file name.
    if (logdb_) {
      if (type == FITSFRAME && fitsFileCode != 0)
        insertLogdb(fileBasename(link), FITSFRAME, rc, nullptr);
      else if (type == FITSFRAME && archFilename != nullptr && *archFilename != '\0')
        insertLogdb(fileBasename(archFilename), FITSFRAME, rc, fileBasename(link));
      else
        insertLogdb(QuzData::getBasenamePlusDir(message.filename(0)), type, rc, nullptr);
    }
    if (rc == 0) break;
    // Stopping keeps the link: the file goes in the next run.
    if (quit_) return 1;
  }
  // Reached after a successful transfer only, so the file is not handed back before it has been
  // copied.
  sent(quzName, message, 0);
  return 0;
}

int PELNOVEMC::sent(const char* name, const Mem& message, int status) {
  RCPW::sent(name, message, status);
  const char* link = message.filename(1);
  const char* target = message.filename(0);
  // If both names are the same, the file was not announced by a link, and its permissions are left
  // alone.
  if (link == nullptr || target == nullptr || std::strcmp(link, target) == 0) return 0;
  struct stat lst, st;
  if (::lstat(link, &lst) != 0 || ::stat(target, &st) != 0)
    return error("Can't stat file", link, 0);
  // From 0444 to 0664 gives the file back to the instrument. A target with another mode is not
  // touched.
  if ((st.st_mode & 07777) == 0444 && ::chmod(target, 0664) != 0)
    return sys_error("can't change file permissions on ", target);
  return 0;
}

int PELNOVEMC::transferLogfile(const char* oldLogname) {
  // With no server name or no remote directory there is nowhere to send the log, which counts as
  // success.
  if (quzName_ == nullptr) return 0;
  RCPWTask* quz = RCPWTask::findTask(quzName_);
  if (quz->rdir() == nullptr) return 0;
  char remote[2048];
  // The remote file is named after the task and keeps only the suffix of the old log, so the local
  // name does not matter on the server.
  std::snprintf(remote, sizeof remote, "%s/%s.%s", quz->rdir(), name_,
                QuzData::fileSuffix(oldLogname));
  return transfer(oldLogname, quzHost_, quz->user(), remote, 1, 0, nullptr);
}
