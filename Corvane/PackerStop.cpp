#include "PackerStop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Process-wide by design: one stop request per process.
std::atomic<int> pendingSignal{0};
std::atomic<PackerStop::Handler> stopHandler{nullptr};
// Guards nothing but the sleep's wake-up, so a request cannot slip between the
// sleeper's test and its wait.
std::mutex sleepMutex;
std::condition_variable sleepWake;

}  // namespace

void PackerStop::request(int signalNum) {
  {
    std::lock_guard<std::mutex> lock(sleepMutex);
    int none = 0;
    pendingSignal.compare_exchange_strong(none, signalNum);
  }
  sleepWake.notify_all();
}

int PackerStop::requested() { return pendingSignal.load(); }

void PackerStop::setHandler(Handler handler) { stopHandler.store(handler); }

void PackerStop::safePoint() {
  const int signalNum = pendingSignal.load();
  const Handler handler = stopHandler.load();
  if (signalNum != 0 && handler) handler(signalNum);
}

void PackerStop::sleepFor(int seconds) {
  if (seconds > 0) {
    std::unique_lock<std::mutex> lock(sleepMutex);
    sleepWake.wait_for(lock, std::chrono::seconds(seconds),
                       [] { return pendingSignal.load() != 0; });
  }
  safePoint();
}
