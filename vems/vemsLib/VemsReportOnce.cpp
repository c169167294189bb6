/*
 * Remembers for each path the device and inode last reported, so a report is repeated only when
 * another file takes over the name.
 */
#include "VemsReportOnce.h"

#include <set>

bool VemsReportOnce::first(const std::string& path, dev_t dev, ino_t ino) {
  auto it = seen_.find(path);
  if (it != seen_.end() && it->second == std::make_pair(dev, ino)) return false;
  seen_[path] = {dev, ino};
  return true;
}

bool VemsReportOnce::known(const std::string& path, dev_t dev, ino_t ino) const {
  auto it = seen_.find(path);
  return it != seen_.end() && it->second == std::make_pair(dev, ino);
}

void VemsReportOnce::keepOnly(const std::vector<std::string>& listed,
                              const std::function<bool(const std::string&)>& covered) {
  // Spares building the set in the usual case of nothing reported.
  if (seen_.empty()) return;
  // A set makes each lookup cheap however long the listing is.
  const std::set<std::string> present(listed.begin(), listed.end());
  for (auto it = seen_.begin(); it != seen_.end();)
    it = present.count(it->first) || !covered(it->first) ? std::next(it) : seen_.erase(it);
}
