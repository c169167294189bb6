/*
 * Polls a condition on the calling thread against a steady-clock deadline.
 */
#include "WaitFor.h"

#include <thread>

namespace testsupport {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // With a zero limit this is the only check.
  return condition();
}

}  // namespace testsupport
