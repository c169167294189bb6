// Runs a program as a child process and collects its exit status and output.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sybtest {

struct ChildResult {
  int exitStatus = -1;  // -1 when it did not exit normally (signal or timeout)
  std::string out;
  std::string err;
  bool timedOut = false;
};

// `env` entries are set on top of the current environment (the value UNSET removes the
// variable). The child is killed after `timeoutSeconds`.
ChildResult runChild(const std::string& path, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds = 30);

// Value for `env` that removes the variable from the child's environment.
extern const char* const UNSET;

}  // namespace sybtest
