// Slows refused logins per source address: each refusal from a source is answered
// no earlier than a delay after the previous one, and the delay doubles with every
// refusal in a row (up to MAX_DELAY) until the source has been quiet a while, so that guessing
// passwords, even over many parallel connections, runs at a few attempts a second. Accepted logins
// never wait. Shared by every session thread.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace dbs::tds {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds FIRST_DELAY{50};
  static constexpr std::chrono::milliseconds MAX_DELAY{2000};
  // A source that stays quiet this long starts again at FIRST_DELAY.
  static constexpr std::chrono::seconds FORGET_AFTER{60};

  // The moment at which the refusal of a login from `source` may be answered;
  // reserves that slot.
  Clock::time_point refusalSlot(const std::string& source);

 private:
  struct Record {
    int refusals = 0;
    Clock::time_point next;  // the earliest moment of the next refusal
  };
  std::mutex mutex_;  // guards sources_
  std::map<std::string, Record> sources_;
};

}  // namespace dbs::tds
