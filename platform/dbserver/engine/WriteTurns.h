// Hands the write lock to sessions in the order they asked for it. SQLite's own lock
// is taken by whoever polls first after it is freed, so a session that loops
// transactions could starve others for seconds; here every writing statement (or
// transaction) waits its turn first, and SQLite's lock is then always free for it.
// Shared by every session thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace dbs {

class WriteTurns {
 public:
  enum class Outcome { Granted, TimedOut, Interrupted };

  // Waits until every earlier caller has had and given back its turn. `interrupted`
  // is asked every few milliseconds while waiting.
  Outcome acquire(std::chrono::milliseconds limit, const std::function<bool()>& interrupted);
  // Gives the turn back; only its holder calls it.
  void release();

 private:
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::list<uint64_t> waiting_;  // tickets in arrival order
  uint64_t nextTicket_ = 0;
  bool held_ = false;
};

}  // namespace dbs
