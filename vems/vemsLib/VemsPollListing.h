// The listing of a poll directory kept from one pass to the next. A busy server's
// directory holds hundreds of waiting files and the poll takes one of them a pass:
// listing the whole directory again at each pass made the cost of a file grow with
// the queue behind it. Here the kernel's change notification (inotify) says which
// names came or went since the last listing; a name that went is dropped from the
// kept listing, a name that came (or any doubt: a lost event queue, the directory
// itself moved) makes the next pass list the directory again, as does a listing
// older than a second, for writers the notification cannot see (another host on a
// shared file system). Without inotify every pass lists.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class VemsPollListing {
 public:
  // Fills paths with the directory's full listing in poll order; false when the
  // directory cannot be listed.
  using Lister = std::function<bool(std::vector<std::string>& paths)>;
  // counts(name): whether an entry of that name belongs in the listing at all.
  // A listing of cap entries or more may have left some out: it is not kept.
  VemsPollListing(std::function<bool(const char* name)> counts, size_t cap);
  ~VemsPollListing();
  VemsPollListing(const VemsPollListing&) = delete;
  VemsPollListing& operator=(const VemsPollListing&) = delete;

  // Keeping is off until switched on: a program whose listing is its own (an
  // override that orders by its own state) lists at every pass.
  void keep(bool on);

  // The paths of dir in poll order, valid until the next call; false when the
  // directory cannot be listed.
  bool entries(const std::string& dir, const Lister& list, std::vector<const char*>& out);

 private:
  // True when the kept listing still stands once the events are applied.
  bool current(const std::string& dir);
  // Reads every waiting event, the names that count into touched (when given);
  // false, and the watch given up, when the events no longer tell everything.
  bool readEvents(std::unordered_set<std::string>* touched);
  void watch(const std::string& dir);
  void unwatch();

  std::function<bool(const char*)> counts_;
  size_t cap_;
  bool keep_ = false;
  int fd_ = -1;
  std::string dir_;
  bool kept_ = false;
  std::chrono::steady_clock::time_point listedAt_;
  std::vector<std::string> paths_;         // as listed; never changed until the next listing
  std::vector<const char*> live_;          // those still there, in listing order
  std::unordered_set<std::string> names_;  // base names of live_
};
