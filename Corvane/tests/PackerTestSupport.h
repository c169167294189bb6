// What the packer's tests share: a command line as the program gets it, and the
// standard output of a call.
#pragma once

#include <functional>
#include <iostream>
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

}  // namespace corvanetest
