// Running the library's methods over memory and the Debian tools over files.
#pragma once

#include <string>
#include <vector>

namespace presstest {

struct Result {
  int status;
  std::string bytes;
};

// The method over the buffer source and sink.
Result pressBytes(const std::string& input, const char* method);
Result unpressBytes(const std::string& input, const char* method);

// Runs argv with stdout into outPath (stderr apart); returns the exit code.
int runToFile(const std::vector<std::string>& argv, const std::string& outPath);

// Reproducible test data: random bytes, and text that compresses.
std::string randomBytes(size_t count, unsigned seed);
std::string sampleText(size_t count);

}  // namespace presstest
