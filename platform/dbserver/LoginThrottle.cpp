#include "LoginThrottle.h"

#include <algorithm>

namespace dbs::tds {

LoginThrottle::Clock::time_point LoginThrottle::refusalSlot(const std::string& source) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Old records go, so that a stream of sources cannot grow the map for ever.
  for (auto it = sources_.begin(); it != sources_.end();)
    it = it->second.next + FORGET_AFTER < now ? sources_.erase(it) : std::next(it);
  Record& r = sources_[source];
  const int doublings = std::min(r.refusals, 6);
  const auto delay = std::min<std::chrono::milliseconds>(FIRST_DELAY * (1 << doublings), MAX_DELAY);
  ++r.refusals;
  const Clock::time_point slot = std::max(now, r.next) + delay;
  r.next = slot;
  return slot;
}

}  // namespace dbs::tds
