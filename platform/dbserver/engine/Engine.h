// The SQL engine of the stand-in database server: one SQLite file (WAL) holding
// every logical database as a table-name prefix, and a T-SQL dialect layer.
// Thread-safe: each Session owns its own sqlite3 handle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ResultSink.h"
#include "ResultTypes.h"

namespace dbs {

class Session;

// Who is on the other end of a session; shown in master..sysprocesses.
struct SessionInfo {
  int spid = 0;
  std::string user;
  std::string host;
  std::string program;
  std::string hostProcess;
  std::string database;  // the login's default database
};

class Engine {
 public:
  // Opens (creating if needed) DATA_DIR/store.db. The journal, when enabled,
  // goes to DATA_DIR/journal.log.
  static std::unique_ptr<Engine> open(const std::string& dataDir);
  virtual ~Engine() = default;

  // Runs a T-SQL schema file (batches separated by lines holding only "go").
  // The file's base name without ".sql" is the database it creates and uses.
  // Throws std::runtime_error naming the file and the failing statement.
  virtual void loadSchemaFile(const std::string& path) = 0;

  virtual bool hasDatabase(const std::string& name) const = 0;

  // Test-only hooks: the journal of every batch and the SQL it became, and
  // fault injection through the procedures sp_dbs_fail and sp_dbs_kill.
  virtual void enableTestHooks(bool journal) = 0;
  // Called by sp_dbs_kill with the spid whose socket must be dropped.
  virtual void setKillHandler(std::function<bool(int spid)> handler) = 0;

  virtual std::unique_ptr<Session> openSession(const SessionInfo& info) = 0;

  // How long a statement waits for another session's write lock before it fails
  // with message 1205 (default 10 s); applies to sessions opened afterwards.
  virtual void setBusyTimeout(int milliseconds) { (void)milliseconds; }
  // The most a statement may hold of result rows (bytes, default 256 MiB): the rows
  // read ahead before a result's formats are fixed, a procedure's rows, one streamed
  // row. A statement that would hold more fails with message 701.
  virtual void setResultMemoryLimit(size_t bytes) { (void)bytes; }
  // The name @@servername reports (default "DBSERVER").
  virtual void setServerName(const std::string& name) { (void)name; }
};

class Session {
 public:
  // Rolls back an open transaction and removes the sysprocesses row.
  virtual ~Session() = default;
  // Runs a batch, handing each statement's results to `sink` as they come.
  virtual BatchOutcome execute(const std::string& batch, ResultSink& sink) = 0;
  // The same, with all results held: for the engine's own batches and tests.
  BatchResult execute(const std::string& batch) {
    CollectingSink sink;
    BatchOutcome o = execute(batch, sink);
    sink.result.inTransaction = o.inTransaction;
    sink.result.interrupted = o.interrupted;
    return std::move(sink.result);
  }
  // The rows of a bulk copy into the table of the last `insert bulk`, one value per
  // column of StatementResult::bulkColumns; all of them are stored or none.
  virtual StatementResult bulkInsert(const std::vector<Row>& rows) {
    (void)rows;
    StatementResult r;
    r.failed = true;
    r.messages.push_back(Message{7000, 1, 16, "Not supported by this server: bulk copy.", "", 1});
    return r;
  }
  // Asked now and then while a statement runs or waits for a lock; once it returns
  // true the statement is interrupted and the rest of its batch is not run
  // (BatchResult::interrupted): a cancel, a client gone, a server stopping.
  virtual void setInterruptCheck(std::function<bool()> check) { (void)check; }
  virtual std::string currentDatabase() const = 0;
  virtual bool inTransaction() const = 0;
  // The session's id (SessionInfo::spid, or the one the engine chose when that was 0
  // or taken); the row of master..sysprocesses and @@spid.
  virtual int spid() const { return 0; }
};

}  // namespace dbs
