// A small DB-Library client for tests: connects through FreeTDS with the current
// freetds.conf, runs batches and collects result sets, counts, server messages and
// client errors per connection.
//
// DB-Library's error and message handlers are process-wide. While any TdsClient
// exists its handlers are installed; they keep what belongs to a TdsClient and pass
// everything else on to the handlers that were installed before.
#pragma once

#include <sybdb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ServerMessage {
  int number = 0;
  int state = 0;
  int severity = 0;
  std::string text;
  std::string server;
  std::string procedure;
  int line = 0;
};

struct ClientError {
  int number = 0;  // DB-Library error (SYBE..., 20018 for a server error)
  int severity = 0;
  std::string text;
};

struct ResultColumn {
  std::string name;
  int type = 0;  // dbcoltype
  int size = 0;  // dbcollen
};

using Cell = std::optional<std::string>;  // nullopt: NULL

struct ResultSet {
  bool ok = true;  // dbresults gave SUCCEED
  std::vector<ResultColumn> columns;
  std::vector<std::vector<Cell>> rows;
  int count = -1;  // DBCOUNT after the rows were read
  std::optional<int> returnStatus;
};

struct BatchOutcome {
  bool execOk = true;       // dbsqlexec gave SUCCEED
  int countAfterExec = -1;  // DBCOUNT right after dbsqlexec
  std::vector<ResultSet> results;
  std::vector<ServerMessage> messages;  // those of this batch
};

class TdsClient {
 public:
  struct Login {
    std::string server;
    std::string user;
    std::string password;
    std::string application = "dbserver-tests";
    std::string database;  // empty: the login's default
    int packetSize = 0;    // 0: FreeTDS's default
  };

  // Throws std::runtime_error with the server's and the library's messages when the
  // login fails; tryConnect returns null instead and fills `messages`/`errors`.
  static std::unique_ptr<TdsClient> connect(const Login& login);
  static std::unique_ptr<TdsClient> tryConnect(const Login& login,
                                               std::vector<ServerMessage>* messages,
                                               std::vector<ClientError>* errors);
  ~TdsClient();
  TdsClient(const TdsClient&) = delete;
  TdsClient& operator=(const TdsClient&) = delete;

  DBPROCESS* handle() { return proc_; }

  // dbcmd + dbsqlexec + every dbresults/dbnextrow, values converted to text.
  BatchOutcome run(const std::string& sql);
  // The single value of a one-row, one-column select; throws otherwise.
  std::string scalar(const std::string& sql);

  // Everything received so far on this connection.
  const std::vector<ServerMessage>& messages() const { return messages_; }
  const std::vector<ClientError>& errors() const { return errors_; }
  void clearMessages();

  // The value of column `col` (1-based) of the current row as text.
  static Cell cellText(DBPROCESS* proc, int col);
  // A datetime as "YYYY-MM-DD HH:MM:SS.mmm" through dbdatecrack.
  static std::string dateText(DBPROCESS* proc, DBDATETIME* dt);

  // Handler plumbing; public for the C callbacks only.
  void addMessage(const ServerMessage& m) { messages_.push_back(m); }
  void addError(const ClientError& e) { errors_.push_back(e); }

 private:
  TdsClient() = default;

  DBPROCESS* proc_ = nullptr;
  std::vector<ServerMessage> messages_;
  std::vector<ClientError> errors_;
};

}  // namespace testsupport
