#pragma once

#include <string>
#include <vector>

// Runs a program directly, without a shell, so no character of an argument has a
// special meaning, and waits for it.
class ProgramRunner {
 public:
  // argv[0] is the program (a path, or a name looked up in PATH). Returns the wait
  // status (0 when it exited with 0), or -1 when it could not be started.
  static int run(const std::vector<std::string>& argv);
  // The words joined by blanks, for log lines.
  static std::string commandLine(const std::vector<std::string>& argv);
};
