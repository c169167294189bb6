// One client connection: the login exchange, then language batches passed to the
// engine and their results sent back, until logout or a lost connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PacketReader.h"
#include "PacketWriter.h"
#include "ReplyStream.h"
#include "engine/Engine.h"

namespace dbs::tds {

class Authenticator;
class LoginThrottle;
struct LoginRecord;

class TdsSession {
 public:
  // What every session of a server shares.
  struct Shared {
    Engine& engine;
    Authenticator& auth;
    LoginThrottle& throttle;
    std::string serverName;
    // A login not completed within this time is closed.
    std::chrono::milliseconds loginTimeout;
  };
  // The largest login message accepted: a login record is about 600 bytes.
  static constexpr size_t MAX_LOGIN_MESSAGE = 1024;

  // source: the client's address, for the login throttle.
  TdsSession(int socketFd, int spid, const Shared& shared, const std::string& source);

  // Serves the connection to its end; never throws.
  void run();

 private:
  bool login();
  void refuseLogin(const std::string& text);
  // Sleeps until `when`; false when the connection hung up meanwhile.
  bool waitUntil(std::chrono::steady_clock::time_point when);
  void serveRequests();
  // False when the client logged out.
  bool handleRequest(const TdsMessage& m);
  void runBatch(const std::string& sql);
  // The rows of a bulk copy, after a successful `insert bulk`.
  void runBulk(const std::string& payload);
  void sendError(int number, int severity, const std::string& text);
  void acknowledgeAttention();
  ReplyStream reply();

  int socketFd_;
  int spid_;
  Engine& engine_;
  Authenticator& auth_;
  LoginThrottle& throttle_;
  std::string serverName_;
  std::chrono::milliseconds loginTimeout_;
  std::string source_;
  PacketReader reader_;
  PacketWriter writer_;
  std::unique_ptr<Session> session_;
  // The reply being written while the engine runs a batch.
  ReplyStream* reply_ = nullptr;
  std::string database_;
  // The columns the next BULK message carries, set by a successful `insert bulk`.
  std::optional<std::vector<Column>> bulkColumns_;
};

}  // namespace dbs::tds
