// The listening socket and the connection threads: one thread per TDS connection,
// each with its own engine Session.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "FileDescriptor.h"
#include "ConnectionRegistry.h"
#include "LoginThrottle.h"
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
    // A connection that has not logged in after this long is closed.
    int loginTimeoutMs = 5000;
  };
  // How long accepting pauses when the process is out of descriptors, and how often
  // the condition is logged while it lasts.
  static constexpr int ACCEPT_BACKOFF_MS = 100;
  static constexpr int DESCRIPTOR_LOG_INTERVAL_S = 10;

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
  // Out of descriptors: accepting pauses instead of spinning on a ready listener.
  void backOff(int error);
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
  LoginThrottle throttle_;
  // Touched by the accepting thread only.
  std::chrono::steady_clock::time_point acceptPausedUntil_{};
  std::chrono::steady_clock::time_point lastDescriptorLog_{};
  uint64_t refusedSinceLog_ = 0;
  bool descriptorsShort_ = false;
  std::list<Worker> workers_;  // touched by the accepting thread only
};

}  // namespace dbs::tds
