// The main loop and the poll of the own poll directory.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "QuzData.h"
#include "RCPW.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsLogText.h"
#include "vemsShellQuote.h"

namespace {

constexpr int MAX_TEXT_MESSAGES = 10240;
// Texts are loaded whole, so a size bound comes first. A connect text is one line of a
// name, an account, a host and a directory (under 2 KiB). The longest plain texts are
// HAVE and REQUEST lists, a relative name per stored file of a backlog: 64 MiB holds
// about a million of them, years of nights.
constexpr off_t MAX_CTRL_SIZE = 64 * 1024;
constexpr off_t MAX_PLAIN_SIZE = 64 * 1024 * 1024;

// The decimal number after the first "," of the base name; false when there is none.
bool sequenceOf(const char* path, long long& seq) {
  const char* comma = std::strchr(fileBasename(path), ',');
  if (comma == nullptr) return false;
  char* end = nullptr;
  seq = std::strtoll(comma + 1, &end, 10);
  return end != comma + 1;
}

// A listed path with its sequence number, read once rather than at every comparison.
struct Keyed {
  char* path;
  long long seq;
  bool hasSeq;
};

int bySequence(const void* a, const void* b) {
  const Keyed& ka = *static_cast<const Keyed*>(a);
  const Keyed& kb = *static_cast<const Keyed*>(b);
  if (ka.hasSeq && kb.hasSeq && ka.seq != kb.seq) return ka.seq < kb.seq ? -1 : 1;
  return std::strcmp(ka.path, kb.path);
}

void sortBySequence(std::vector<char*>& paths) {
  std::vector<Keyed> keyed;
  keyed.reserve(paths.size());
  for (char* p : paths) {
    Keyed k{p, 0, false};
    k.hasSeq = sequenceOf(p, k.seq);
    keyed.push_back(k);
  }
  std::qsort(keyed.data(), keyed.size(), sizeof(Keyed), &bySequence);
  for (size_t i = 0; i < keyed.size(); ++i) paths[i] = keyed[i].path;
}

bool suffixMatches(const char* entry, const char* const* suffixes) {
  if (suffixes[0] == nullptr) return true;
  const char* dot = std::strrchr(entry, '.');
  const char* suffix = dot ? dot + 1 : "";
  const size_t n = std::strlen(suffix);
  for (const char* const* s = suffixes; *s; ++s) {
    const size_t m = std::strlen(*s);
    if (n >= m && std::strcmp(suffix + n - m, *s) == 0) return true;
  }
  return false;
}

// The log lines of a retried text, held until it is known whether it was handled.
class LogHold {
 public:
  explicit LogHold(bool hold) : hold_(hold) {
    if (hold_) RCPW::holdLogLines();
  }
  ~LogHold() {
    if (hold_) RCPW::releaseLogLines(write_);
  }
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;
  void write(bool write) { write_ = write; }

 private:
  bool hold_;
  bool write_ = false;
};

}  // namespace

int RCPW::mainLoop() {
  quit_ = 0;
  for (;;) {
    int n = 0;
    read(n);
    if (quit_) break;
    poll();
    if (quit_) break;
    handleFilesystems();
    if (quit_) break;
    if (n == 0) handleWait();
    if (quit_) break;
  }
  cleanup();
  return 0;
}

namespace {
const char* const ALL[] = {"ctrl", "plain", "bulk", nullptr};
const char* const TEXTS[] = {"ctrl", "plain", nullptr};
const char* const FILES[] = {"bulk", nullptr};
}  // namespace

bool RCPW::pollsFor(const char* name) { return suffixMatches(name, ALL); }

int RCPW::read(int& n) {
  n = 0;
  RCPWTask* self = RCPWTask::findTask(name_);
  const char* dir = self->rdir();
  if (dir == nullptr) return error("no poll dir", "", 0);
  if (verbose_ >= 2) log_message("%s: polling %s", name_, dir);
  // One listing serves both steps: the directory of a busy server holds hundreds of
  // files, and reading it twice a pass was a good part of the cost of each.
  const auto listAll = [this, dir](std::vector<std::string>& paths) {
    char** list = getDirectoryListing(dir, ALL, nullptr, POLL_LISTING_MAX);
    if (list == nullptr) return false;
    for (char** entry = list; *entry; ++entry) paths.emplace_back(*entry);
    freeDirectoryListing(list);
    return true;
  };
  std::vector<const char*> entries;
  if (!listing_.entries(dir, listAll, entries)) return 1;
  std::vector<const char*> textList, fileList;
  for (const char* entry : entries) {
    const bool isText = suffixMatches(fileBasename(entry), TEXTS);
    std::vector<const char*>& part = isText ? textList : fileList;
    if (part.size() < static_cast<size_t>(MAX_TEXT_MESSAGES)) part.push_back(entry);
  }
  textList.push_back(nullptr);
  fileList.push_back(nullptr);
  int rc = readListed(textList.data(), TEXTS, MAX_TEXT_MESSAGES, n);
  // Texts first, then one file: a steady stream of texts must not stop intake.
  if (rc == 0 && !quit_) {
    int fileCount = 0;
    rc = readListed(fileList.data(), FILES, 1, fileCount);
    n += fileCount;
  }
  return rc;
}

char** RCPW::getDirectoryListing(const char* dir, const char* const* suffixes,
                                 int (*compar)(const void*, const void*), int maxFiles) {
  if (suffixes == nullptr || maxFiles <= 0) return nullptr;
  DIR* d = ::opendir(dir);
  if (d == nullptr) {
    sys_error("can't open directory: ", dir);
    return nullptr;
  }
  std::vector<char*> paths;
  while (static_cast<int>(paths.size()) < POLL_LISTING_MAX) {
    struct dirent* entry = ::readdir(d);
    if (entry == nullptr) break;
    if (!suffixMatches(entry->d_name, suffixes)) continue;
    std::string path = std::string(dir) + "/" + entry->d_name;
    paths.push_back(::strdup(path.c_str()));
  }
  ::closedir(d);
  if (paths.size() >= 2 && compar != nullptr)
    std::qsort(paths.data(), paths.size(), sizeof(char*), compar);
  else if (paths.size() >= 2)
    sortBySequence(paths);
  while (static_cast<int>(paths.size()) > maxFiles) {
    std::free(paths.back());
    paths.pop_back();
  }
  char** list = static_cast<char**>(std::calloc(paths.size() + 1, sizeof(char*)));
  if (list == nullptr) {
    for (char* p : paths) std::free(p);
    error("can't create memory for file list", "", 0);
    return nullptr;
  }
  for (size_t i = 0; i < paths.size(); ++i) list[i] = paths[i];
  return list;
}

void RCPW::freeDirectoryListing(char** list) {
  if (list == nullptr) return;
  for (char** p = list; *p; ++p) std::free(*p);
  std::free(list);
}

int RCPW::read(const char* dir, const char* const* suffixes, int maxMessages, int& n) {
  char** list = getDirectoryListing(dir, suffixes, nullptr, MAX_TEXT_MESSAGES);
  if (list == nullptr) return 1;
  const int status = readListed(list, suffixes, maxMessages, n);
  freeDirectoryListing(list);
  return status;
}

int RCPW::readListed(const char* const* list, const char* const* suffixes, int maxMessages,
                     int& n) {
  int status = 0;
  // Mostly nothing is remembered: the listing is not copied for nothing at every pass.
  if (reported_.size() + refused_.size() > 0) {
    std::vector<std::string> listed;
    for (const char* const* entry = list; *entry; ++entry) listed.push_back(*entry);
    const auto covered = [suffixes](const std::string& path) {
      return suffixMatches(fileBasename(path.c_str()), suffixes);
    };
    reported_.keepOnly(listed, covered);
    refused_.keepOnly(listed, covered);
  }
  for (const char* const* entry = list; *entry && !quit_ && n < maxMessages; ++entry) {
    const char* path = *entry;
    char base[2048];
    std::snprintf(base, sizeof base, "%s", fileBasename(path));
    char* dot = std::strrchr(base, '.');
    const std::string suffix = dot ? dot + 1 : "";
    if (dot) *dot = '\0';
    char id[11] = "", file[1024] = "", from[256] = "", to[256] = "";
    int seq = 0, type = 0;
    if (std::sscanf(base, ".%10[^,],%d,%d,%1023[^,],%255[^,],%255s", id, &seq, &type, file, from,
                    to) != 6)
      to[0] = '\0';
    if (!admitEntry(path, base, to)) continue;
    const bool isText = suffix != "ctrl" && suffix != "bulk";
    if (suffix != "bulk" && refuseOversized(path, isText ? MAX_PLAIN_SIZE : MAX_CTRL_SIZE))
      continue;
    struct stat st;
    // Its refusal was reported: a retry logs nothing unless it ends the message.
    LogHold hold(isText && ::lstat(path, &st) == 0 && refused_.known(path, st.st_dev, st.st_ino));
    if (verbose_ >= 2) log_message("%s: started the process of message %s", name_, path);
    sigset_t oldmask;
    blockSignal(SIGQUIT, &oldmask);
    int result = 0;
    bool processed = true;
    if (suffix == "ctrl") {
      result = handleCtrlMessage(path);
      // A connect text that does not parse never will: it must not hold up the poll.
      if (result != 0) setAside(path);
    } else if (suffix == "bulk") {
      bool done = false;
      status = receiveFile(path, id, type, file, from, result, done);
      if (status != 0) {
        unBlockSignal(SIGQUIT, &oldmask);
        break;
      }
      processed = done;
    } else {
      result = receiveText(path, from, type, id, processed);
    }
    // A retry's lines are written once its message is gone (handled or set aside).
    hold.write(processed ? finishMessage(path, isText, result, n) : ::lstat(path, &st) != 0);
    unBlockSignal(SIGQUIT, &oldmask);
  }
  return status;
}

bool RCPW::finishMessage(const char* path, bool isText, int result, int& n) {
  struct stat st;
  if (result == 0) {
    ++n;
    ::unlink(path);
    refused_.forget(path);
    if (verbose_ >= 2) log_message("%s: message %s has been processed", name_, path);
    return true;
  }
  if (::stat(path, &st) == 0 && st.st_size == 0) {
    ++n;
    error("Removing 0-length file ", path, 0);
    ::unlink(path);
    refused_.forget(path);
    return true;
  }
  // A refused message stays for the next poll, but is no work done: the task still
  // idles and takes its files. A text's refusal is logged once.
  if (isText && ::lstat(path, &st) == 0) refused_.first(path, st.st_dev, st.st_ino);
  return false;
}

bool RCPW::admitEntry(const char* path, const char* base, const char* to) {
  struct stat st;
  if (::lstat(path, &st) != 0) return false;
  if (reported_.known(path, st.st_dev, st.st_ino)) return false;
  if (*to == '\0') {
    if (reported_.first(path, st.st_dev, st.st_ino))
      error("expected .<id>,<seq>,<type>,<file>,<from>,<to>.<suffix>, but got: ",
            vemsLogText(base).c_str(), 0);
    return false;
  }
  if (std::strcmp(to, name_) != 0) return false;
  // The sender is only named by the file name: take only what our own account
  // delivered (every delivery path leaves the file owned by the receiving account).
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    if (reported_.first(path, st.st_dev, st.st_ino))
      error("message file not owned by this task's account, left alone: ", path, 0);
    return false;
  }
  return true;
}

bool RCPW::refuseOversized(const char* path, off_t bound) {
  struct stat st;
  if (::lstat(path, &st) != 0 || st.st_size <= bound) return false;
  fmt_error("%s: message %s of %lld bytes is larger than any message (%lld bytes), not read", name_,
            path, static_cast<long long>(st.st_size), static_cast<long long>(bound));
  setAside(path);
  return true;
}

void RCPW::setAside(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return;
  moveBaddir(path, nullptr);
  if (::lstat(path, &st) == 0) reported_.first(path, st.st_dev, st.st_ino);
}

int RCPW::receiveText(const char* path, const char* from, int type, const char* id, bool& loaded) {
  Mem text(path, Mem::FILE_RDWR, 0);
  text.owner(1);
  loaded = text.status() == 0 && text.loadFileInMemory() == 0;
  if (!loaded) {
    setAside(path);
    return 0;
  }
  return received(from, text.myptr(), static_cast<int>(text.size()), type, id);
}

// One bulk message. done is false when the message is to be skipped without the
// removal step; a non-zero return ends the poll.
int RCPW::receiveFile(const char* path, char* id, int type, const char* file, const char* from,
                      int& result, bool& done) {
  done = false;
  char filename[1024] = "", archiveName[1024] = "";
  int deleteFlag = 0, memFlags = 0;
  int code =
      getArchFileName(from, id, type, path, file, filename, archiveName, deleteFlag, memFlags);
  if (code != 0) {
    requestFile(path, archiveName, code, id);
    struct stat st;
    // Refused but not moved aside: it would be refused and reported at every poll.
    if (::lstat(path, &st) == 0) reported_.first(path, st.st_dev, st.st_ino);
    return 0;
  }
  if (fileAlreadyReceived(id, type, archiveName) != 0) {
    ::unlink(path);
    log_message("%s: file %s not processed because already received", name_, path);
    return 0;
  }
  if (::link(path, filename) != 0 && errno != EEXIST) {
    if (verbose_ >= 2) log_message("Can't link file %s to %s ", path, filename);
    const std::string cmd = "cp -f " + vemsShellQuote(path) + " " + vemsShellQuote(filename);
    if (runCommand(cmd.c_str()) != 0) {
      fmt_sys_error("can't copy file %s to %s", path, filename);
      moveBaddir(path, filename);
      return 0;
    }
    log_message("Copied file %s to %s ", path, filename);
  }
  if (memFlags == 1 && ::chmod(filename, 0664) != 0)
    return error("can't change permissions on file: ", filename, 0);
  Mem* archive = new Mem(filename, memFlags, 0);
  if (archive->status() != 0) {
    delete archive;
    return 0;
  }
  archive->owner(deleteFlag);
  ++bulkMessagesReceived_;
  result = received(from, *archive, type, id, archiveName, path, file);
  *archive = Mem();
  delete archive;
  done = true;
  return 0;
}

int RCPW::updateStatistics(long nbytes, const char* toFrom, const char* taskName) {
  const double t = TimeStamp::now() - static_cast<double>(transferStartTime_);
  if (t <= 0) return 0;
  transferBytesPerSec_ = static_cast<float>(nbytes / t);
  avgTransferBytesPerSec_ = avgTransferBytesPerSec_ == 0
                                ? transferBytesPerSec_
                                : (avgTransferBytesPerSec_ + transferBytesPerSec_) / 2;
  if (verbose_ >= 2)
    log_message("%s: transferred %d bytes at %d KB/sec (avg: %d KB/sec) %s %s", name_,
                static_cast<int>(nbytes), static_cast<int>(transferBytesPerSec_ / 1024),
                static_cast<int>(avgTransferBytesPerSec_ / 1024), toFrom, taskName);
  return 0;
}
