// The live connections of a server: hands out spids (small, increasing, unique among
// live sessions) and can cut a session's socket, for the test hook that simulates a
// dead network and for shutdown.
#pragma once

#include <map>
#include <mutex>

namespace dbs::tds {

class ConnectionRegistry {
 public:
  static constexpr int MAX_SPID = 32767;  // spids travel as smallint in places

  // Registers the connection's socket and returns its spid; 0 when every spid is
  // taken.
  int add(int socketFd);
  void remove(int spid);
  // shutdown(2)s the session's socket; false for an unknown spid.
  bool kill(int spid);
  void killAll();

 private:
  std::mutex mutex_;            // guards everything below
  std::map<int, int> sockets_;  // spid -> socket
  int next_ = 1;
};

}  // namespace dbs::tds
