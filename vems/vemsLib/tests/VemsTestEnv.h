// What the on-line archive's tests share: the account running them, text searches,
// and the environment of the workstation "wshost" with the rcp and rsh stand-ins first
// on PATH.
#pragma once

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace vemstest {

inline std::string ownUser() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "nobody";
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// HOST and USER, the night log in quzLog, the real clock, the stand-ins' list of hosts
// that are down, and rshBin ahead of the inherited PATH.
inline void setWorkstationEnv(const std::string& quzLog, const std::string& downHosts,
                              const char* rshBin) {
  ::setenv("HOST", "wshost", 1);
  ::setenv("USER", ownUser().c_str(), 1);
  ::setenv("QUZ_LOG", quzLog.c_str(), 1);
  ::unsetenv("TIMESTAMP_NOW");
  ::setenv("STANDIN_DOWN_HOSTS", downHosts.c_str(), 1);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(rshBin) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

}  // namespace vemstest
