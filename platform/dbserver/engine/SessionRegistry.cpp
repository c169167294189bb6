/*
 * Keeps the live sessions in a map keyed by spid. add() settles the number, so callers must use
 * the one it returns in later calls; updates for a spid that is not present are ignored.
 */
#include "SessionRegistry.h"

namespace dbs {

int SessionRegistry::add(ProcessInfo info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (info.spid <= 0 || sessions_.count(info.spid)) {
    // With 1, 2 and 4 in use the new session gets 3. Search and insertion share one lock, so two
    // threads cannot pick the same number.
    int spid = 1;
    while (sessions_.count(spid)) ++spid;
    info.spid = spid;
  }
  // Copied out before `info` is moved from.
  int spid = info.spid;
  sessions_[spid] = std::move(info);
  return spid;
}

void SessionRegistry::remove(int spid) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(spid);
}

void SessionRegistry::setDatabase(int spid, const std::string& database, int dbid) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(spid);
  if (it == sessions_.end()) return;
  it->second.database = database;
  it->second.dbid = dbid;
}

void SessionRegistry::setRunning(int spid, bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(spid);
  if (it == sessions_.end()) return;
  it->second.status = running ? "running" : "recv sleep";
  it->second.cmd = running ? "SELECT" : "AWAITING COMMAND";
}

// Returns copies in ascending spid order, which callers can read without the lock.
std::vector<ProcessInfo> SessionRegistry::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ProcessInfo> out;
  for (const auto& kv : sessions_) out.push_back(kv.second);
  return out;
}

bool SessionRegistry::has(int spid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.count(spid) != 0;
}

}  // namespace dbs
