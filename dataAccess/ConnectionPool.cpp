/*
 * Lends database connections to callers and takes them back for reuse, keyed by server, user and
 * password. A request gets a matching idle connection that still answers the liveness test, or a
 * new one while the pool is below its limit; a release cleans the connection before it is idle
 * again, or closes it. One static mutex guards the pool's creation, its entries and its size
 * limit. A reaper thread, started by the constructor, has to be stopped before the process ends.
 */
#include "ConnectionPool.h"

#include <ace/Object_Manager.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "SybaseConnection.h"
#include "ZelLog.h"

namespace {
const time_t REAPER_SLEEP_TIME = 5;
const time_t MAX_IDLE_LIFE_TIME = 60;
const time_t MAX_LIFE_TIME = 600;
// Both the default pool size and the highest value setMaxPoolSize accepts.
const int POOL_SIZE_LIMIT = 20;
}  // namespace

std::atomic<ConnectionPool*> ConnectionPool::instance_{nullptr};
std::mutex ConnectionPool::lock_;
int ConnectionPool::maxPoolSize_ = POOL_SIZE_LIMIT;

ConnectionPool* ConnectionPool::instance() {
  // Pairs with the release store below: a thread that sees the pointer also sees the finished
  // pool, without taking the lock.
  ConnectionPool* pool = instance_.load(std::memory_order_acquire);
  if (pool) return pool;
  std::lock_guard<std::mutex> guard(lock_);
  // Tested again under the lock, since another thread may have created the pool in the meantime.
  pool = instance_.load(std::memory_order_relaxed);
  if (!pool) {
    ZEL_LOG_DEBUG("Creating unique instance of ConnectionPool");
    // The constructor runs with lock_ held and the mutex is not recursive, so nothing it calls on
    // this thread may lock it again.
    pool = new ConnectionPool();
    instance_.store(pool, std::memory_order_release);
  }
  return pool;
}

ConnectionPool::ConnectionPool()
    : reaper_(this, REAPER_SLEEP_TIME, MAX_IDLE_LIFE_TIME, MAX_LIFE_TIME) {
  ZEL_LOG_DEBUG("ConnectionPool::ConnectionPool: starting reaper thread");
  if (reaper_.activate(THR_NEW_LWP | THR_JOINABLE, 1) == 0) {
    // Set only when the thread really started, so that stopReaper() does not wait for one that
    // never ran.
    reaperRunning_ = true;
    // ACE waits for its threads when the process exits: the reaper must end first.
    ACE_Object_Manager::at_exit(this, &ConnectionPool::stopReaperAtExit, nullptr,
                                "ConnectionPool reaper");
  } else {
    ZEL_LOG_ERROR("ConnectionPool::ConnectionPool: could not start the reaper thread");
  }
}

ConnectionPool::~ConnectionPool() {
  shutdownReaper();
  // The exit handler holds a pointer to this object and must not run once it is gone.
  ACE_Object_Manager::remove_at_exit(this);
}

SybaseConnection* ConnectionPool::acquireConnection(const std::string& server,
                                                    const std::string& user,
                                                    const std::string& password) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = pool_.begin(); it != pool_.end();) {
    if (it->available && it->server == server && it->user == user && it->password == password) {
      if (isDead(it->sybconn)) {
        ZEL_LOG_INFO("Dropping dead connection to server %s as user %s", it->server.c_str(),
                     it->user.c_str());
        // Erasing moves the later entries down, so the scan goes on from the returned iterator
        // without advancing it.
        it = removeConnection(it);
        continue;
      }
      ZEL_LOG_DEBUG("Acquiring available connection to server %s as user %s", server.c_str(),
                    user.c_str());
      it->available = false;
      return it->sybconn;
    }
    ++it;
  }
  return allocateNewConnection(server, user, password);
}

// Called with lock_ held. The connect happens under it as well, so other borrowers wait until the
// server answers or the attempt fails.
SybaseConnection* ConnectionPool::allocateNewConnection(const std::string& server,
                                                        const std::string& user,
                                                        const std::string& password) {
  // Only dead idle connections make room. Live idle ones for another server or user stay, so the
  // request can fail while the pool has idle entries.
  if (static_cast<int>(pool_.size()) >= maxPoolSize_) removeDeadIdleConnections();
  if (static_cast<int>(pool_.size()) >= maxPoolSize_) {
    ZEL_LOG_ERROR("Can't allocate new connection. Pool size %d", static_cast<int>(pool_.size()));
    return nullptr;
  }
  ZEL_LOG_DEBUG("Connecting to server %s as user %s", server.c_str(), user.c_str());
  SybaseConnection* c = new SybaseConnection();
  c->connect(server, user, password);
  if (!c->isConnected()) {
    ZEL_LOG_ERROR("Could not connect to server %s as user %s", server.c_str(), user.c_str());
    delete c;
    return nullptr;
  }
  Connection entry;
  entry.sybconn = c;
  // Entered as already lent, because it goes straight to the caller.
  entry.available = false;
  entry.server = server;
  entry.user = user;
  entry.password = password;
  entry.creationTime = time(nullptr);
  pool_.push_back(entry);
  ZEL_LOG_DEBUG("Allocated new connection. Pool size %d", static_cast<int>(pool_.size()));
  return c;
}

// Works in two locked steps with the cleaning between them, as the cleaning talks to the server
// and would otherwise hold up every other borrower.
int ConnectionPool::releaseConnection(SybaseConnection* c, bool transactionOpen) {
  bool wasLent = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = pool_.begin();
    while (it != pool_.end() && it->sybconn != c) ++it;
    if (it == pool_.end() || !c) {
      ZEL_LOG_ERROR("Could not release connection. This should never happen!");
      return -1;
    }
    ZEL_LOG_DEBUG("Releasing connection to server %s as user %s", it->server.c_str(),
                  it->user.c_str());
    // A connection that is already idle skips the cleaning, since another thread may borrow it
    // once the lock is dropped.
    wasLent = !it->available;
  }
  // Still lent, so no other thread touches it: clean it without holding the lock.
  const bool reusable = !wasLent || cleanForReuse(c, transactionOpen);
  std::lock_guard<std::mutex> guard(lock_);
  // Searched afresh: while the lock was free, other threads may have added or erased entries,
  // which invalidates the earlier iterator.
  auto it = pool_.begin();
  while (it != pool_.end() && it->sybconn != c) ++it;
  // The entry went away in the meantime, so nothing is left to release.
  if (it == pool_.end()) return 0;
  if (!reusable) {
    ZEL_LOG_INFO("Closing connection to server %s as user %s: it cannot be reused",
                 it->server.c_str(), it->user.c_str());
    removeConnection(it);
    return 0;
  }
  it->available = true;
  it->lastReleaseTime = time(nullptr);
  return 0;
}

// Returns false when the connection has to be closed instead of reused. The caller's
// transactionOpen flag decides whether the server is asked about transactions at all, which spares
// a query on an ordinary release.
bool ConnectionPool::cleanForReuse(SybaseConnection* c, bool transactionOpen) {
  if (isDead(c)) return false;
  // Unread rows of the holder's last command would make the next borrower's first
  // command fail.
  if (dbcancel(c->getDbProcess()) != SUCCEED) return false;
  if (!transactionOpen) return true;
  // A transaction left open would swallow the next borrower's begin/commit pair.
  SybaseResultSet count = c->execute("select @@trancount");
  // Stays -1 when the query fails or brings no row; the state is then unknown and the connection
  // is given up.
  long open = -1;
  if (count.commandSucceeded() && count.hasResultSet() && count.next())
    open = count.getLongValue(1);
  count.releaseResults();
  if (open < 0) return false;
  if (open == 0) return true;
  ZEL_LOG_WARN("Rolling back a transaction left open on a released connection");
  // Without a name it undoes all nesting levels, so a count of 2 needs just one rollback.
  SybaseResultSet rollback = c->execute("rollback tran");
  const bool rolledBack = rollback.commandSucceeded() == 1;
  rollback.releaseResults();
  return rolledBack && !isDead(c);
}

// Goes from cheap local tests to a look at the socket, and sends nothing to the server.
bool ConnectionPool::isDead(SybaseConnection* c) {
  if (!c || !c->isConnected()) return true;
  DBPROCESS* proc = c->getDbProcess();
  if (!proc || dbdead(proc)) return true;
  // DB-Library notices a closed socket only at its next read or write; an idle
  // connection whose server has gone is readable at end of file.
  const int fd = dbiordesc(proc);
  if (fd < 0) return true;
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  // The zero timeout makes this return at once. No event, or a failed poll, is no proof of death,
  // so the connection counts as alive.
  if (::poll(&probe, 1, 0) <= 0) return false;
  if (probe.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
  if (probe.revents & POLLIN) {
    char byte;
    // MSG_PEEK leaves the byte for DB-Library to read, and MSG_DONTWAIT keeps the call from
    // blocking. A result of 0 means that the peer closed its side.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
  }
  return false;
}

void ConnectionPool::removeDeadIdleConnections() {
  for (auto it = pool_.begin(); it != pool_.end();) {
    // Lent connections are passed over, because their borrower may be using them on another
    // thread.
    if (it->available && isDead(it->sybconn)) {
      ZEL_LOG_INFO("Dropping dead connection to server %s as user %s", it->server.c_str(),
                   it->user.c_str());
      it = removeConnection(it);
    } else {
      ++it;
    }
  }
}

// Needs lock_ held. Deletes the connection object too, so pointers to it are dead afterwards, as
// are iterators from position onwards.
std::vector<ConnectionPool::Connection>::iterator ConnectionPool::removeConnection(
    std::vector<Connection>::iterator position) {
  position->sybconn->disconnect();
  delete position->sybconn;
  auto next = pool_.erase(position);
  ZEL_LOG_DEBUG("Connection removed. Pool size %d", static_cast<int>(pool_.size()));
  return next;
}

void ConnectionPool::setMaxPoolSize(int n) {
  std::lock_guard<std::mutex> guard(lock_);
  if (n < 1 || n > POOL_SIZE_LIMIT) {
    ZEL_LOG_ERROR("Invalid maxPoolSize = %d", n);
    return;
  }
  // A lower limit closes nothing by itself; it only holds back new connections until the pool has
  // shrunk below it.
  maxPoolSize_ = n;
}

void ConnectionPool::setReaperSleepTime(time_t seconds) { reaper_.setSleepTime(seconds); }
void ConnectionPool::setMaxIdleLifeTime(time_t seconds) { reaper_.setMaxIdleLifeTime(seconds); }
void ConnectionPool::setMaxLifeTime(time_t seconds) { reaper_.setMaxLifeTime(seconds); }

int ConnectionPool::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(pool_.size());
}

void ConnectionPool::shutdownReaper() {
  ZEL_LOG_DEBUG("Terminating reaper thread");
  stopReaper(false);
}

void ConnectionPool::stopReaper(bool quiet) {
  // Makes a second call harmless, as when the destructor runs after the exit handler.
  if (!reaperRunning_) return;
  // The request has to come before the wait, which returns only once the thread has ended.
  reaper_.requestStop(quiet);
  reaper_.wait();
  reaperRunning_ = false;
}

void ConnectionPool::stopReaperAtExit(void* object, void* /*param*/) {
  // Late in the process's exit: the thread ends without logging.
  static_cast<ConnectionPool*>(object)->stopReaper(true);
}
