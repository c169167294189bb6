// The listening socket and the connection threads: one thread per TDS connection,
// each with its own engine Session.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "FileDescriptor.h"
#include "ConnectionRegistry.h"
#include "engine/Engine.h"

namespace dbs::tds {

class Authenticator;

class TdsServer {
 public:
  struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: an ephemeral port, see port()
    std::string serverName = "DBSERVER";
    // When >= 0: the server stops once this descriptor reaches end of file, so that
    // a supervising parent that dies (even by SIGKILL) takes the server with it.
    int lifelineFd = -1;
  };

  // Binds and listens; throws std::runtime_error naming the address on failure.
  TdsServer(Engine& engine, Authenticator& auth, Settings settings);
  ~TdsServer();  // stops and joins every session
  TdsServer(const TdsServer&) = delete;
  TdsServer& operator=(const TdsServer&) = delete;

  int port() const { return port_; }

  // Accepts connections until stop().
  void run();
  // Async-signal-safe: may be called from a signal handler or another thread.
  void stop();
  // Cuts the session's socket; false for an unknown spid.
  bool kill(int spid) { return registry_.kill(spid); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept();
  bool lifelineEnded();
  void reapFinished();
  void stopSessions();

  Engine& engine_;
  Authenticator& auth_;
  Settings settings_;
  FileDescriptor listen_;
  FileDescriptor wakeRead_;
  FileDescriptor wakeWrite_;
  int port_ = 0;
  ConnectionRegistry registry_;
  std::list<Worker> workers_;  // touched by the accepting thread only
};

}  // namespace dbs::tds
