#include "ConnectionRegistry.h"

#include <sys/socket.h>

namespace dbs::tds {

int ConnectionRegistry::add(int socketFd) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int tries = 0; tries < MAX_SPID; ++tries) {
    int spid = next_;
    next_ = next_ >= MAX_SPID ? 1 : next_ + 1;
    if (sockets_.emplace(spid, socketFd).second) return spid;
  }
  return 0;
}

void ConnectionRegistry::remove(int spid) {
  std::lock_guard<std::mutex> lock(mutex_);
  sockets_.erase(spid);
}

bool ConnectionRegistry::kill(int spid) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sockets_.find(spid);
  if (it == sockets_.end()) return false;
  // The session thread still owns and closes the descriptor; shutdown only makes
  // its reads and writes fail, as a dead peer would.
  ::shutdown(it->second, SHUT_RDWR);
  return true;
}

void ConnectionRegistry::killAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [spid, fd] : sockets_) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace dbs::tds
