// tapeSystemSim: the stand-in tape system (see --help).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "SimOptions.h"
#include "TapeSimulator.h"

namespace {
// The handler only sets this flag, so a pass under way finishes before the program ends.
std::atomic<bool> stopping(false);
void onSignal(int) { stopping = true; }
}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  const int parsed = options.parse(argc, argv, error);
  if (parsed == 1) {
    std::cout << SimOptions::usage();
    return 0;
  }
  if (parsed < 0) {
    std::cerr << "tapeSystemSim: " << error << "\n" << SimOptions::usage();
    return 2;
  }
  TapeSimulator simulator(options);
  if (!simulator.prepare(error)) {
    std::cerr << "tapeSystemSim: " << error << "\n";
    return 1;
  }
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  do {
    simulator.pass();
    // The pause is cut into 50 ms sleeps so that a stop request is noticed soon: the default of
    // 0.5 s takes about ten. With --once there is no pause.
    for (double waited = 0; !options.once && !stopping && waited < options.poll; waited += 0.05) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } while (!options.once && !stopping);
  return 0;
}
