#include "VemsPollListing.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The longest a kept listing serves: the poll's own interval.
constexpr std::chrono::seconds MAX_AGE(1);
constexpr uint32_t EVENTS = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR;
// Events after which nothing more can be told from the events.
constexpr uint32_t LOST = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

VemsPollListing::VemsPollListing(std::function<bool(const char*)> counts, size_t cap)
    : counts_(std::move(counts)), cap_(cap) {}

VemsPollListing::~VemsPollListing() { unwatch(); }

void VemsPollListing::keep(bool on) {
  keep_ = on;
  if (!on) {
    unwatch();
    kept_ = false;
  }
}

void VemsPollListing::watch(const std::string& dir) {
  unwatch();
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), EVENTS) < 0) unwatch();
}

void VemsPollListing::unwatch() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool VemsPollListing::readEvents(std::unordered_set<std::string>* touched) {
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // EAGAIN: every event is read
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      if (event->mask & LOST) {
        unwatch();
        return false;
      }
      if (touched && event->len > 0 && counts_(event->name)) touched->insert(event->name);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

bool VemsPollListing::current(const std::string& dir) {
  if (!kept_ || fd_ < 0 || dir != dir_) return false;
  if (std::chrono::steady_clock::now() - listedAt_ >= MAX_AGE) return false;
  std::unordered_set<std::string> touched;
  if (!readEvents(&touched)) return false;
  // What a name is now decides, not the order of its events (a file rewritten under
  // its own name by an exchange of names is moved away and back).
  for (const std::string& name : touched) {
    const bool listed = names_.count(name) > 0;
    struct stat st;
    const bool there = ::lstat((dir + "/" + name).c_str(), &st) == 0;
    if (there && !listed) return false;
    if (there || !listed) continue;
    names_.erase(name);
    for (auto it = live_.begin(); it != live_.end(); ++it) {
      if (name == baseName(*it)) {
        live_.erase(it);
        break;
      }
    }
  }
  return true;
}

bool VemsPollListing::entries(const std::string& dir, const Lister& list,
                              std::vector<const char*>& out) {
  if (!current(dir)) {
    kept_ = false;
    // Watched before the listing is taken: what changes after it is told by an event.
    if (keep_ && (fd_ < 0 || dir != dir_)) watch(dir);
    // What happened before the listing is in it.
    if (fd_ >= 0 && !readEvents(nullptr) && keep_) watch(dir);
    dir_ = dir;
    paths_.clear();
    if (!list(paths_)) return false;
    listedAt_ = std::chrono::steady_clock::now();
    live_.clear();
    names_.clear();
    for (const std::string& path : paths_) {
      live_.push_back(path.c_str());
      names_.insert(baseName(path.c_str()));
    }
    kept_ = keep_ && fd_ >= 0 && paths_.size() < cap_;
  }
  out = live_;
  return true;
}
