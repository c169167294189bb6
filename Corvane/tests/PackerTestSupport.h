// What the packer's tests share: a command line as the program gets it, the
// standard output of a call, and that output parted into text and log lines.
#pragma once

#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PackageConfig.h"

namespace corvanetest {

// The words after the program name, as main passes them.
inline PackageConfig commandLine(const std::vector<std::string>& words,
                                 const std::string& program = "/usr/bin/CorvaneSrv") {
  std::vector<const char*> argv{program.c_str()};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return PackageConfig(static_cast<int>(argv.size()), argv.data());
}

// What the call wrote to std::cout.
inline std::string standardOutput(const std::function<void()>& call) {
  std::ostringstream text;
  std::streambuf* old = std::cout.rdbuf(text.rdbuf());
  try {
    call();
  } catch (...) {
    std::cout.rdbuf(old);
    throw;
  }
  std::cout.rdbuf(old);
  return text.str();
}

// Without -l the log lines share standard output with the program's own text.
struct SplitOutput {
  std::string text;
  std::string log;
};
inline SplitOutput splitLogLines(const std::string& output) {
  static const std::regex logLine(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ (DEBUG|INFO |WARN |ERROR|FATAL) \[ \d+ \] )");
  SplitOutput parts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!lines.eof()) line += "\n";
    (std::regex_search(line, logLine) ? parts.log : parts.text) += line;
  }
  return parts;
}

}  // namespace corvanetest
