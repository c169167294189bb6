// One example program run to its end, as a child process.
#pragma once

#include <string>
#include <vector>

// The outcome of one example program run to its end.
struct ExampleResult {
  bool exited = false;  // ended through exit; otherwise killed by termSignal
  int exitStatus = -1;
  int termSignal = 0;
  std::string out;
  std::string err;
};

// Runs program with args in workDir, standard input at its end, and waits for it.
// Output goes through files so a chatty child never blocks on a full pipe.
ExampleResult runExample(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir);

std::vector<std::string> splitLines(const std::string& text);
