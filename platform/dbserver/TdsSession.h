// One client connection: the login exchange, then language batches passed to the
// engine and their results sent back, until logout or a lost connection.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PacketReader.h"
#include "PacketWriter.h"
#include "engine/Engine.h"

namespace dbs::tds {

class Authenticator;
struct LoginRecord;

class TdsSession {
 public:
  TdsSession(int socketFd, int spid, Engine& engine, Authenticator& auth,
             const std::string& serverName);

  // Serves the connection to its end; never throws.
  void run();

 private:
  bool login();
  void refuseLogin(const std::string& text);
  void serveRequests();
  // False when the client logged out.
  bool handleRequest(const TdsMessage& m);
  void runBatch(const std::string& sql);
  // The rows of a bulk copy, after a successful `insert bulk`.
  void runBulk(const std::string& payload);
  void sendError(int number, int severity, const std::string& text);
  // Sends a reply given as tokens with the offsets at which it may be cut short;
  // an attention that arrives meanwhile ends it with DONE(attention).
  void sendReply(const std::string& tokens, const std::vector<size_t>& cuts);
  void acknowledgeAttention();
  void appendStatement(const StatementResult& s, bool last, bool inTransaction, std::string& out,
                       std::vector<size_t>& cuts);

  int spid_;
  Engine& engine_;
  Authenticator& auth_;
  std::string serverName_;
  PacketReader reader_;
  PacketWriter writer_;
  std::unique_ptr<Session> session_;
  std::string database_;
  // The columns the next BULK message carries, set by a successful `insert bulk`.
  std::optional<std::vector<Column>> bulkColumns_;
};

}  // namespace dbs::tds
