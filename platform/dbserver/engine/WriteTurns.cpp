/*
 * Serves a mutex-guarded list of tickets in arrival order: acquire() queues a ticket and waits
 * until it is at the front and the turn is free, and release() frees the turn and wakes the
 * waiters.
 */
#include "WriteTurns.h"

#include <algorithm>

namespace dbs {

namespace {
// How often a waiter asks whether it was interrupted.
constexpr auto POLL = std::chrono::milliseconds(10);
}  // namespace

WriteTurns::Outcome WriteTurns::acquire(std::chrono::milliseconds limit,
                                        const std::function<bool()>& interrupted) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  waiting_.push_back(ticket);
  for (;;) {
    if (!held_ && waiting_.front() == ticket) {
      waiting_.pop_front();
      held_ = true;
      return Outcome::Granted;
    }
    const auto now = std::chrono::steady_clock::now();
    Outcome gaveUp = Outcome::Granted;
    if (now >= deadline) gaveUp = Outcome::TimedOut;
    if (gaveUp == Outcome::Granted && interrupted) {
      // The callback runs without the mutex, so a slow one holds up no other session; the ticket
      // keeps its place in the list meanwhile.
      lock.unlock();
      const bool stop = interrupted();
      lock.lock();
      if (stop) gaveUp = Outcome::Interrupted;
    }
    if (gaveUp != Outcome::Granted) {
      // A ticket left in the list would block everyone behind it.
      waiting_.remove(ticket);
      changed_.notify_all();
      return gaveUp;
    }
    changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(POLL, deadline - now));
  }
}

void WriteTurns::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

}  // namespace dbs
