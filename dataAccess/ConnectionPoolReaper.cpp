// The pool's background thread: every sleep time it closes the idle connections that
// were returned longer than the idle life time ago or opened longer than the life
// time ago. Lent connections are never touched.
#include <chrono>

#include "ConnectionPool.h"
#include "ZelLog.h"

ConnectionPool::Reaper::Reaper(ConnectionPool* pool, time_t sleepTime, time_t maxIdleLifeTime,
                               time_t maxLifeTime)
    : connectionPool_(pool),
      sleepTime_(sleepTime),
      maxIdleLifeTime_(maxIdleLifeTime),
      maxLifeTime_(maxLifeTime) {}

int ConnectionPool::Reaper::svc() {
  std::unique_lock<std::mutex> guard(mutex_);
  while (!stop_) {
    // A pause below one second would keep the pool's lock busy.
    const time_t pause = sleepTime_ > 0 ? sleepTime_ : 1;
    wake_.wait_for(guard, std::chrono::seconds(pause), [&] { return stop_ || retimed_; });
    if (stop_) break;
    if (retimed_) {
      // A new sleep time starts a new pause.
      retimed_ = false;
      continue;
    }
    guard.unlock();
    sweep();
    guard.lock();
  }
  if (!quiet_) ZEL_LOG_INFO("Reaper exit");
  return 0;
}

void ConnectionPool::Reaper::sweep() {
  time_t maxIdle;
  time_t maxLife;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    maxIdle = maxIdleLifeTime_;
    maxLife = maxLifeTime_;
  }
  ZEL_LOG_DEBUG("Reaper: looking for disused connections");
  const time_t now = time(nullptr);
  std::lock_guard<std::mutex> poolGuard(ConnectionPool::lock_);
  auto& pool = connectionPool_->pool_;
  for (auto it = pool.begin(); it != pool.end();) {
    if (it->available &&
        (now > it->lastReleaseTime + maxIdle || now > it->creationTime + maxLife)) {
      ZEL_LOG_INFO("Reaper: removing connection %s/%s. LifeTime %d s. IdleLifeTime %d s",
                   it->server.c_str(), it->user.c_str(), static_cast<int>(now - it->creationTime),
                   static_cast<int>(now - it->lastReleaseTime));
      it = connectionPool_->removeConnection(it);
    } else {
      ++it;
    }
  }
}

void ConnectionPool::Reaper::requestStop(bool quiet) {
  std::lock_guard<std::mutex> guard(mutex_);
  stop_ = true;
  quiet_ = quiet;
  wake_.notify_all();
}

void ConnectionPool::Reaper::setSleepTime(time_t seconds) {
  std::lock_guard<std::mutex> guard(mutex_);
  sleepTime_ = seconds;
  retimed_ = true;
  wake_.notify_all();
}

void ConnectionPool::Reaper::setMaxIdleLifeTime(time_t seconds) {
  std::lock_guard<std::mutex> guard(mutex_);
  maxIdleLifeTime_ = seconds;
}

void ConnectionPool::Reaper::setMaxLifeTime(time_t seconds) {
  std::lock_guard<std::mutex> guard(mutex_);
  maxLifeTime_ = seconds;
}
