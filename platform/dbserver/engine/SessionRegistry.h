// The live sessions of the server, behind master..sysprocesses and sp_who.
// Shared by all session threads; every member takes the mutex.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dbs {

struct ProcessInfo {
  int spid = 0;
  std::string status = "recv sleep";
  std::string hostname;
  std::string program;
  std::string hostprocess;
  std::string cmd = "AWAITING COMMAND";
  int dbid = 1;
  std::string database;
  std::string loginame;
  std::string loginTime;  // stored date-time text
};

class SessionRegistry {
 public:
  // Enters the session; a wanted spid of 0 or one in use gets the lowest free spid.
  int add(ProcessInfo info);
  void remove(int spid);
  void setDatabase(int spid, const std::string& database, int dbid);
  void setRunning(int spid, bool running);
  std::vector<ProcessInfo> snapshot() const;
  bool has(int spid) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, ProcessInfo> sessions_;
};

}  // namespace dbs
