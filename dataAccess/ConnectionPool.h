// The process-wide pool of open database connections behind ServiceConnectionSyb:
// an idle connection of the same server, login and password is lent again, a new one
// is opened up to a fixed limit, and a reaper thread closes connections that have
// been idle or alive too long.
#pragma once

#include <ace/Task.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class SybaseConnection;

class ConnectionPool {
 public:
  static ConnectionPool* instance();

  // A connection lent to the caller alone until released, or null (pool full, login
  // failed). Idle connections that the server has dropped are closed, not lent.
  SybaseConnection* acquireConnection(const std::string& server, const std::string& user,
                                      const std::string& password);
  // 0, or -1 when the pool did not lend `c`. A dead connection is closed instead of
  // pooled, and pending results are cancelled. With transactionOpen (the holder
  // began a transaction and did not end it) an open transaction is rolled back
  // first; a connection that cannot be cleaned is closed.
  int releaseConnection(SybaseConnection* c, bool transactionOpen = false);

  void setMaxPoolSize(int n);
  void setReaperSleepTime(time_t seconds);
  void setMaxIdleLifeTime(time_t seconds);
  void setMaxLifeTime(time_t seconds);
  void shutdownReaper();

  // Number of connections the pool holds, lent and idle.
  int size() const;

  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

 private:
  struct Connection {
    SybaseConnection* sybconn = nullptr;  // owned by the pool
    bool available = false;
    std::string server;
    std::string user;
    std::string password;
    time_t lastReleaseTime = 0;
    time_t creationTime = 0;
  };

  class Reaper : public ACE_Task<ACE_MT_SYNCH> {
   public:
    Reaper(ConnectionPool* pool, time_t sleepTime, time_t maxIdleLifeTime, time_t maxLifeTime);
    int svc() override;
    // Asks the thread to end at its next cycle and wakes it from its pause.
    void requestStop(bool quiet);
    void setSleepTime(time_t seconds);
    void setMaxIdleLifeTime(time_t seconds);
    void setMaxLifeTime(time_t seconds);

   private:
    void sweep();

    ConnectionPool* connectionPool_;
    time_t sleepTime_;
    time_t maxIdleLifeTime_;
    time_t maxLifeTime_;
    bool stop_ = false;
    bool retimed_ = false;  // the sleep time changed during a pause
    bool quiet_ = false;
    std::mutex mutex_;  // guards the three times and the two requests
    std::condition_variable wake_;
  };

  ConnectionPool();
  SybaseConnection* allocateNewConnection(const std::string& server, const std::string& user,
                                          const std::string& password);
  std::vector<Connection>::iterator removeConnection(std::vector<Connection>::iterator position);
  void removeDeadIdleConnections();
  // Cancels pending results and, when asked, rolls back an open transaction; false
  // when the connection is dead or could not be cleaned.
  static bool cleanForReuse(SybaseConnection* c, bool transactionOpen);
  static bool isDead(SybaseConnection* c);
  static void stopReaperAtExit(void* object, void* param);
  void stopReaper(bool quiet);

  std::vector<Connection> pool_;  // in the order of opening
  Reaper reaper_;
  bool reaperRunning_ = false;

  // The singleton is never freed: connections may be released from any thread until
  // the process ends.
  static std::atomic<ConnectionPool*> instance_;
  // Guards instance_ creation and every access to pool_; held during logins too.
  static std::mutex lock_;
  static int maxPoolSize_;
};
