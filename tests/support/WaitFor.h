// Waiting for an observable event with a bound, instead of a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Checks condition every 10 ms until it holds (true) or limit has passed (false);
// the condition is checked once more at the limit.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
