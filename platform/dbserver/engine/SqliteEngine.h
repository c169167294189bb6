// The Engine over one SQLite file. Shared by every session thread: the database
// registry, the session registry, the journal and the pending test faults each
// sit behind their own mutex; the schema generation is atomic.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Engine.h"
#include "IdleConnections.h"
#include "Journal.h"
#include "SessionRegistry.h"
#include "SqliteHandles.h"
#include "WriteTurns.h"

namespace dbs {

class SqliteEngine : public Engine {
 public:
  explicit SqliteEngine(const std::string& dataDir);
  ~SqliteEngine() override;

  void loadSchemaFile(const std::string& path) override;
  bool hasDatabase(const std::string& name) const override;
  void enableTestHooks(bool journal) override;
  void setKillHandler(std::function<bool(int spid)> handler) override;
  std::unique_ptr<Session> openSession(const SessionInfo& info) override;
  void setBusyTimeout(int milliseconds) override;
  void setResultMemoryLimit(size_t bytes) override { resultMemoryLimit_ = bytes; }
  size_t resultMemoryLimit() const { return resultMemoryLimit_; }
  void setServerName(const std::string& name) override;

  // For the sessions: an idle connection, else a new one; back when the session ends.
  DbPtr openConnection();
  DbPtr takeConnection();
  void returnConnection(DbPtr db) { idle_.give(std::move(db)); }
  SessionRegistry& registry() { return registry_; }
  WriteTurns& writeTurns() { return writeTurns_; }
  Journal* journal() { return journalView_.load(); }
  bool testHooks() const { return testHooks_; }
  int busyTimeout() const { return busyTimeoutMs_; }
  std::string serverName() const;
  uint64_t schemaGeneration() const { return schemaGeneration_.load(); }
  void schemaChanged() { ++schemaGeneration_; }
  int dbid(const std::string& database) const;
  // Adds a database to the registry (sysdatabases) on the session's connection.
  void registerDatabase(sqlite3* db, const std::string& name);
  // The fault for the next statement whose text contains its pattern, removed.
  std::optional<Message> takeFault(const std::string& statementText);
  void addFault(const std::string& pattern, int number, int severity);
  bool kill(int spid);

 private:
  std::unique_ptr<Session> makeSession(const SessionInfo& info, bool listed);
  void bootstrap();

  const std::string dataDir_;
  const std::string path_;
  SessionRegistry registry_;
  WriteTurns writeTurns_;
  std::unique_ptr<Journal> journal_;  // set once, under mutex_
  std::atomic<Journal*> journalView_{nullptr};
  std::atomic<bool> testHooks_{false};
  std::atomic<int> busyTimeoutMs_{10000};
  std::atomic<size_t> resultMemoryLimit_{size_t(256) << 20};
  std::atomic<uint64_t> schemaGeneration_{1};

  mutable std::mutex mutex_;              // guards the members below
  std::map<std::string, int> databases_;  // name -> dbid
  std::string serverName_ = "DBSERVER";
  std::function<bool(int)> killHandler_;
  struct Fault {
    std::string pattern;
    int number;
    int severity;
  };
  std::vector<Fault> faults_;

  // Last: its connections close before what they refer to (the registry) goes.
  IdleConnections idle_;
};

}  // namespace dbs
