// Test helpers that run the stand-in tape system on a base directory. Link the
// CMake target `tapesim_testsupport`.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace TapeSystemSim {

std::string binary();

// One pass of the simulator over base (with extra options such as "--fail-key" K);
// returns its exit status, or -1 when it could not be run.
int runOnce(const std::string& base, const std::vector<std::string>& extraOptions = {});

// The simulator polling base every 50 ms for the life of the object.
class Process {
 public:
  explicit Process(const std::string& base, const std::vector<std::string>& extraOptions = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace TapeSystemSim
