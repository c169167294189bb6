// One client session: its own SQLite connection, the T-SQL session state
// (current database, @@trancount, set options) and the statement loop of a batch.
// Used by one thread at a time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "Engine.h"
#include "SqlFunctions.h"
#include "SqliteHandles.h"
#include "StatementCache.h"
#include "StatementKind.h"
#include "Token.h"
#include "Translation.h"
#include "TranslationCache.h"
#include "TranslationContext.h"

namespace dbs {

class SqliteEngine;
struct ProcedureCall;

class SqliteSession : public Session {
 public:
  // listed: the session appears in master..sysprocesses (not the engine's own).
  SqliteSession(SqliteEngine& engine, DbPtr db, SessionState state, bool listed);
  ~SqliteSession() override;
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;

  using Session::execute;
  BatchOutcome execute(const std::string& batch, ResultSink& sink) override;
  void setInterruptCheck(std::function<bool()> check) override {
    interruptCheck_ = std::move(check);
  }
  StatementResult bulkInsert(const std::vector<Row>& rows) override;
  std::string currentDatabase() const override { return state_.database; }
  bool inTransaction() const override { return state_.trancount > 0; }
  int spid() const override { return state_.spid; }

  sqlite3* connection() const { return db_.get(); }
  // The text and message of the first statement of the last batch that failed.
  const std::optional<std::pair<std::string, std::string>>& lastFailure() const {
    return lastFailure_;
  }

 private:
  // What the batch loop keeps of a statement sent to the sink.
  struct Emitted {
    int32_t lastError = 0;
    int64_t count = 0;
    bool failed = false;
    std::string lastMessage;
  };

  void run(const Tokens& t, size_t b, size_t e, bool first);
  StatementResult dispatch(const Tokens& t, size_t b, size_t e, bool first);
  void conditional(const Tokens& t, size_t b, size_t e);
  void block(const Tokens& t, size_t b, size_t e);
  // Hands a statement's outcome to the sink at once, so that it goes out before the
  // rows of the next one.
  void emit(const StatementResult& r);
  // A select, insert, update or delete: its kept translation when there is one.
  StatementResult translated(StatementKind kind, const Tokens& t, size_t b, size_t e,
                             TranslationContext& ctx);
  Translation translate(StatementKind kind, const Tokens& t, size_t b, size_t e,
                        TranslationContext& ctx);
  StatementResult runTranslation(const Translation& tr) { return runTranslation(tr, tr.params); }
  StatementResult runTranslation(const Translation& tr, const std::vector<BoundValue>& params);
  // stream: a result that outgrows the look-ahead goes to the sink row by row.
  void query(const std::string& sql, const std::vector<ResultColumn>& hints, StatementResult& out,
             const std::vector<BoundValue>& params = {}, bool stream = false);
  int64_t change(const std::string& sql, const std::vector<BoundValue>& params);
  // Prepares (or finds) the statement and binds its parameters; journals it.
  sqlite3_stmt* prepared(const std::string& sql, const std::vector<BoundValue>& params);
  void execSql(const std::string& sql);
  StatementResult transaction(const Tokens& t, size_t b, size_t e);
  StatementResult setOption(const Tokens& t, size_t b, size_t e);
  StatementResult applySetOption(const Tokens& t, size_t b, size_t e);
  StatementResult use(const Tokens& t, size_t b, size_t e);
  StatementResult print(const Tokens& t, size_t b, size_t e);
  StatementResult procedure(const Tokens& t, size_t b, size_t e);
  StatementResult insertBulk(const Tokens& t, size_t b, size_t e);
  void storeBulkRows(const std::vector<Row>& rows);
  void endTransaction();
  void journal(const std::string& sql);
  // True once when the interrupt check first says so (at most every CHECK_INTERVAL
  // unless `now`): SQLite then ends the running statement with SQLITE_INTERRUPT.
  bool interruptNow(bool now);
  // The engine's write turn, held from a writing statement (or begin tran) until the
  // statement (or transaction) ends; throws SqlError 1205 when it does not come.
  void takeWriteTurn();
  void releaseWriteTurnOutsideTransaction();
  static bool writes(const Tokens& t, size_t b, size_t e);
  static int onProgress(void* self);
  static int onBusy(void* self, int count);
  TranslationContext context();

  SqliteEngine& engine_;
  DbPtr db_;
  SessionState state_;
  bool listed_;
  FunctionContext functions_;
  Catalogue catalogue_;
  StatementCache cache_;  // after db_: finalised before the connection closes
  TranslationCache translations_;
  bool ddlInTransaction_ = false;
  // A refused set option ends its batch: no later statement may run under settings
  // the client believes are on.
  bool endBatch_ = false;
  int depth_ = 0;  // nested blocks and conditionals being run
  bool holdsWriteTurn_ = false;
  size_t resultBudget_ = 0;       // what the running statement may still hold of result rows
  ResultSink* sink_ = nullptr;    // the running batch's
  std::vector<Emitted> emitted_;  // by the running top-level statement
  std::function<bool()> interruptCheck_;
  bool interrupted_ = false;  // this batch was interrupted
  std::chrono::steady_clock::time_point lastCheck_{};
  // How long a statement waits for a lock (set lock wait), and since when it waits.
  int busyTimeoutMs_;
  std::chrono::steady_clock::time_point busySince_{};
  // The table named by the last `insert bulk`, waiting for its rows.
  std::optional<std::string> bulkTable_;
  std::optional<std::pair<std::string, std::string>> lastFailure_;
};

}  // namespace dbs
