// Entries of a poll directory already reported as impossible to handle (junk,
// a message that could not be moved aside). The poll passes them by in silence,
// so that no log line repeats at every pass. An entry is known by its name and
// its inode: a new file under the same name is judged afresh.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class VemsReportOnce {
 public:
  // True the first time path (with that inode) is named; false after.
  bool first(const std::string& path, dev_t dev, ino_t ino);
  bool known(const std::string& path, dev_t dev, ino_t ino) const;
  void forget(const std::string& path) { seen_.erase(path); }
  // Forgets every entry that a listing covers (covered(path) true) but did not
  // list: it is gone.
  void keepOnly(const std::vector<std::string>& listed,
                const std::function<bool(const std::string&)>& covered);
  size_t size() const { return seen_.size(); }

 private:
  std::map<std::string, std::pair<dev_t, ino_t>> seen_;
};
