/*
 * Runs a client's batches on one SQLite connection. execute() splits a batch, run() takes the
 * write turn where needed and has dispatch() translate and run the statement, and emit() passes
 * the result to the sink; "if" and "begin ... end" recurse through run(). Options and the
 * transaction count live in state_ across batches, and the count must agree with SQLite's own
 * autocommit flag. Bulk copy takes two steps: insertBulk() remembers the table, then bulkInsert()
 * stores the rows.
 */
#include "SqliteSession.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "BuiltinProcedures.h"
#include "BulkLoader.h"
#include "DdlTranslator.h"
#include "DmlTranslator.h"
#include "ErrorMapper.h"
#include "ExpressionTranslator.h"
#include "NestingLimit.h"
#include "ResultReader.h"
#include "SqlError.h"
#include "SqliteEngine.h"
#include "StatementKind.h"
#include "StatementSplitter.h"
#include "SysProcessesTable.h"
#include "TokenUtil.h"
#include "Tokenizer.h"

namespace dbs {
namespace {

// SQLite virtual machine steps between two looks at the interrupt check, and the
// least time between two calls of it (each may be a system call).
constexpr int PROGRESS_STEPS = 1000;
constexpr auto CHECK_INTERVAL = std::chrono::milliseconds(10);
// The longest sleep of a statement waiting for a lock.
constexpr auto BUSY_SLEEP = std::chrono::milliseconds(2);

// Severity 10 and below is information, so such a message goes out in a result that does not count
// as failed.
StatementResult failure(const SqlError& e) {
  StatementResult r;
  r.failed = e.severity() > 10;
  r.messages.push_back(e.message());
  return r;
}

// Succeeds when exactly one word, on or off, is left. Otherwise value is untouched, and the caller
// falls through to its error for unsupported options.
bool onOff(const Tokens& t, size_t i, size_t e, bool& value) {
  if (i + 1 != e || !t[i].isWord()) return false;
  if (t[i].lower == "on") {
    value = true;
    return true;
  }
  if (t[i].lower == "off") {
    value = false;
    return true;
  }
  return false;
}

}  // namespace

SqliteSession::SqliteSession(SqliteEngine& engine, DbPtr db, SessionState state, bool listed)
    : engine_(engine),
      db_(std::move(db)),
      state_(std::move(state)),
      listed_(listed),
      catalogue_(db_.get()),
      cache_(db_.get()),
      busyTimeoutMs_(engine.busyTimeout()) {
  // Done per session, even on a reused connection, because the functions read this session's date
  // order and its cached getdate() value.
  SqlFunctions::registerAll(db_.get(), &functions_);
  // SQLite keeps this pointer to the session, here and for the busy handler, and passes it back to
  // the static callbacks.
  sqlite3_progress_handler(db_.get(), PROGRESS_STEPS, &SqliteSession::onProgress, this);
  sqlite3_busy_handler(db_.get(), &SqliteSession::onBusy, this);
}

// The order matters. The rollback comes before the write turn is released, so the next writer does
// not run into a lock this session still holds, and the connection goes back last.
SqliteSession::~SqliteSession() {
  // Without a check, onProgress() and onBusy() can no longer abandon the rollback below because
  // the client has gone.
  interruptCheck_ = nullptr;
  // Finalises the cached statements while the connection still belongs to this session.
  cache_.clear();
  if (state_.trancount > 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  if (holdsWriteTurn_) engine_.writeTurns().release();
  // The rollback took back schema changes that others may have been told about, so they have to
  // look again.
  if (ddlInTransaction_) engine_.schemaChanged();
  if (listed_) engine_.registry().remove(state_.spid);
  // Its statements are finalised: nothing of this session uses the connection now.
  engine_.returnConnection(std::move(db_));
}

// Asks the interrupt check, at most once per CHECK_INTERVAL unless now is set: 5 ms after the last
// look it returns false without asking. It returns true just once per batch, so callers that may
// come back later test interrupted_ first.
bool SqliteSession::interruptNow(bool now) {
  if (interrupted_ || !interruptCheck_) return false;
  const auto t = std::chrono::steady_clock::now();
  if (!now && t - lastCheck_ < CHECK_INTERVAL) return false;
  lastCheck_ = t;
  if (!interruptCheck_()) return false;
  interrupted_ = true;
  endBatch_ = true;
  return true;
}

// A nonzero answer makes SQLite abandon the running statement with SQLITE_INTERRUPT.
int SqliteSession::onProgress(void* self) {
  return static_cast<SqliteSession*>(self)->interruptNow(false) ? 1 : 0;
}

// SQLite calls this while a lock is held elsewhere; 1 means try again and 0 gives up, so that the
// statement fails. The count is 0 on the first call of a wait, which starts the clock. A timeout
// of 0 gives up on that first call.
int SqliteSession::onBusy(void* self, int count) {
  auto* s = static_cast<SqliteSession*>(self);
  const auto t = std::chrono::steady_clock::now();
  if (count == 0) s->busySince_ = t;
  // Asked without the rate limit, because a waiting statement executes no steps and onProgress()
  // is not called.
  if (s->interrupted_ || s->interruptNow(true)) return 0;
  const auto limit = s->busySince_ + std::chrono::milliseconds(s->busyTimeoutMs_);
  if (t >= limit) return 0;
  // The sleep is cut to what is left of the timeout: with 1 ms to go it lasts 1 ms, not 2.
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(BUSY_SLEEP, limit - t));
  return 1;
}

// Tells from the tokens, before any translation, whether a statement needs the write turn. Kinds
// not listed count as writing, so a kind added later waits for a turn it may not need but does not
// write without one.
bool SqliteSession::writes(const Tokens& t, size_t b, size_t e) {
  if (!t[b].isWord()) return false;
  switch (StatementKinds::of(t, b, e)) {
    case StatementKind::Select:
      return findWord(t, b, e, "into") < e;
    case StatementKind::Transaction:
      // "begin tran" takes SQLite's write lock at once, so it needs the turn. Commit and rollback
      // end a transaction that already holds it.
      return t[b].isWord("begin");
    case StatementKind::Set:
    case StatementKind::Use:
    case StatementKind::Print:
    case StatementKind::NoOp:
    case StatementKind::OtherKeyword:
      return false;
    case StatementKind::Exec:
    case StatementKind::ProcedureCall:
      // Of the procedures only sp_get_key writes; sp_dbs_kill must never wait.
      return findWord(t, b, e, "sp_get_key") < e;
    default:
      return true;
  }
}

// Queues for the engine's single write turn for up to the session's lock timeout. Does nothing if
// the turn is already held.
void SqliteSession::takeWriteTurn() {
  if (holdsWriteTurn_) return;
  auto outcome = engine_.writeTurns().acquire(std::chrono::milliseconds(busyTimeoutMs_), [this] {
    // The flag is tested first, since interruptNow() does not report the same interrupt twice.
    return interrupted_ || interruptNow(true);
  });
  if (outcome == WriteTurns::Outcome::Granted) {
    holdsWriteTurn_ = true;
    return;
  }
  if (outcome == WriteTurns::Outcome::Interrupted)
    throw SqlError(3618, 16, "The statement was interrupted.");
  // A timeout is dressed as SQLITE_BUSY, so the client gets the same message as when SQLite itself
  // finds the file locked.
  throw ErrorMapper::map(SqliteFailure(SQLITE_BUSY, "database is locked"), catalogue_, state_.spid,
                         false);
}

// An open transaction keeps its turn between statements and even between batches, until the count
// is back to 0.
void SqliteSession::releaseWriteTurnOutsideTransaction() {
  if (!holdsWriteTurn_ || state_.trancount > 0) return;
  holdsWriteTurn_ = false;
  engine_.writeTurns().release();
}

TranslationContext SqliteSession::context() {
  return TranslationContext{
      catalogue_, state_, [this](const std::string& n) { return engine_.hasDatabase(n); }, nullptr};
}

void SqliteSession::journal(const std::string& sql) {
  if (Journal* j = engine_.journal()) j->write(state_.spid, "sql", sql);
}

// Statement errors go to the sink as results and the batch carries on. What ends it early is an
// interrupt, a failed "set" or a deadlock. The first failure is kept in lastFailure_ with the text
// of its statement.
BatchOutcome SqliteSession::execute(const std::string& batch, ResultSink& sink) {
  if (Journal* j = engine_.journal()) j->write(state_.spid, "batch", batch);
  if (listed_) engine_.registry().setRunning(state_.spid, true);
  lastFailure_.reset();
  endBatch_ = false;
  interrupted_ = false;
  sink_ = &sink;
  lastCheck_ = std::chrono::steady_clock::now();
  Tokens tokens;
  std::vector<StatementRange> ranges;
  try {
    // The whole batch is tokenised under the setting in force at its start, so "set
    // quoted_identifier" takes effect from the next batch.
    tokens = Tokenizer::tokenize(batch, state_.quotedIdentifiers);
    NestingLimit::check(tokens);
    ranges = StatementSplitter(tokens).split();
  } catch (const SqlError& e) {
    emit(failure(e));
    lastFailure_ = std::make_pair(batch, std::string(e.what()));
    // A batch that cannot be split runs none of its statements.
    ranges.clear();
  }
  for (size_t k = 0; k < ranges.size(); ++k) {
    const std::string text =
        StatementSplitter::sourceText(batch, tokens, ranges[k].begin, ranges[k].end);
    emitted_.clear();
    std::optional<Message> fault = engine_.testHooks() ? engine_.takeFault(text) : std::nullopt;
    if (fault) {
      StatementResult r;
      r.failed = fault->severity > 10;
      r.messages.push_back(*fault);
      emit(r);
    } else {
      run(tokens, ranges[k].begin, ranges[k].end, k == 0);
    }
    bool deadlock = false;
    // One statement can emit several results, as a block does. The last decides the error and row
    // count, while the first failure is the one remembered. If the first insert of a block fails
    // and the second stores 3 rows, the count is 3 and lastFailure_ still describes the first.
    for (const Emitted& r : emitted_) {
      state_.lastError = r.lastError;
      state_.lastRowcount = r.count;
      if (r.failed && !lastFailure_) lastFailure_ = std::make_pair(text, r.lastMessage);
      if (state_.lastError == 1205) deadlock = true;
    }
    if (endBatch_) break;
    // A deadlock victim loses its transaction and the rest of its batch.
    if (deadlock) {
      if (state_.trancount > 0) {
        // Called directly and not through execSql(), because SQLite may have ended the transaction
        // already and the error is of no interest.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        state_.trancount = 0;
        endTransaction();
      }
      break;
    }
  }
  emitted_.clear();
  // The sink belongs to the caller and is borrowed for this call.
  sink_ = nullptr;
  // Needed after a deadlock: the rollback above comes after run() has finished, so the turn is
  // still held here.
  releaseWriteTurnOutsideTransaction();
  if (listed_) engine_.registry().setRunning(state_.spid, false);
  BatchOutcome result;
  result.inTransaction = state_.trancount > 0;
  result.interrupted = interrupted_;
  return result;
}

// Keeps a short summary of the result for execute() and sends the result itself on. Messages of
// severity 10 or less, such as those from print, leave the error number alone.
void SqliteSession::emit(const StatementResult& r) {
  Emitted e;
  for (const auto& m : r.messages)
    if (m.severity > 10) e.lastError = m.number;
  e.count = r.count;
  e.failed = r.failed;
  if (r.failed && !r.messages.empty()) e.lastMessage = r.messages.back().text;
  emitted_.push_back(std::move(e));
  sink_->statement(r);
}

// Runs one statement and turns its exceptions into failed results. "if" and blocks emit through
// the nested calls, so they return before the common ending.
void SqliteSession::run(const Tokens& t, size_t b, size_t e, bool first) {
  std::optional<NestingLimit::Guard> level;
  try {
    // Counts this level for as long as the call lasts. Nesting that goes too deep becomes a failed
    // result.
    level.emplace(depth_);
  } catch (const SqlError& err) {
    emit(failure(err));
    return;
  }
  // The memory limit applies to one statement, so each starts with the full amount.
  resultBudget_ = engine_.resultMemoryLimit();
  if (t[b].isWord("if")) {
    try {
      conditional(t, b, e);
    } catch (const SqlError& err) {
      emit(failure(err));
    }
    return;
  }
  // "begin tran" is a transaction statement, while another "begin" opens a block.
  if (t[b].isWord("begin") &&
      !(b + 1 < e && (t[b + 1].isWord("tran") || t[b + 1].isWord("transaction")))) {
    block(t, b, e);
    return;
  }
  StatementResult r;
  try {
    // Inside a transaction the turn is already held, taken by the "begin tran" that opened it.
    if (state_.trancount == 0 && writes(t, b, e)) takeWriteTurn();
    r = dispatch(t, b, e, first);
  } catch (const SqlError& err) {
    r = failure(err);
  } catch (const SqliteFailure& f) {
    r = failure(ErrorMapper::map(f, catalogue_, state_.spid, false));
  } catch (const std::exception& ex) {
    // SqliteFailure is a std::runtime_error too, so its handler has to stand before this general
    // one to keep its own error mapping.
    r = failure(
        SqlError(7000, 16, std::string("Not supported by this server: ") + ex.what() + "."));
  }
  // Some failures make SQLite roll the whole transaction back.
  if (state_.trancount > 0 && sqlite3_get_autocommit(db_.get())) {
    // Autocommit is on again although the count is positive, so SQLite has ended the transaction.
    // The count follows, or a later commit would be sent with nothing to commit.
    state_.trancount = 0;
    endTransaction();
  }
  // Released before the result is emitted, so the next writer does not wait for this client to
  // accept it.
  releaseWriteTurnOutsideTransaction();
  emit(r);
}

// Copies the tokens between "begin" and "end" and runs them one statement at a time. For the six
// tokens of "begin print 'a' print 'b' end", inner holds tokens 1 to 4. The ranges count from the
// start of inner, so run() has to be given inner and not t.
void SqliteSession::block(const Tokens& t, size_t b, size_t e) {
  Tokens inner(t.begin() + static_cast<long>(b) + 1, t.begin() + static_cast<long>(e) - 1);
  std::vector<StatementRange> ranges;
  try {
    ranges = StatementSplitter(inner).split();
  } catch (const SqlError& err) {
    emit(failure(err));
    return;
  }
  for (const auto& r : ranges) {
    if (endBatch_) return;
    run(inner, r.begin, r.end, false);
  }
}

// Finds where the condition stops and the body starts, evaluates the condition with a query, and
// passes the chosen branch to run().
void SqliteSession::conditional(const Tokens& t, size_t b, size_t e) {
  size_t body = b + 1;
  int depth = 0;
  for (; body < e; ++body) {
    if (t[body].isSymbol("(")) ++depth;
    if (t[body].isSymbol(")")) --depth;
    // The body starts at the first statement keyword outside parentheses. In "if exists (select 1
    // from t) print 'x'" the select is at depth 1 and is passed over, so the body starts at print.
    if (depth == 0 && StatementSplitter::isStartKeyword(t[body])) break;
  }
  if (body >= e) throw SqlError::syntax(t[b].text);
  if (t[b].isWord("while")) throw SqlError::unsupported("while loops");
  Tokens tail(t.begin() + static_cast<long>(body), t.begin() + static_cast<long>(e));
  // statementEnd() counts from the start of tail, so body is added back to give a position in t:
  // with body 8 and an end of 2, bodyEnd is 10.
  size_t bodyEnd = StatementSplitter(tail).statementEnd(0) + body;
  // The condition does not go through dispatch(), so the same preparation is made here.
  functions_.nowValid = false;
  catalogue_.sync(engine_.schemaGeneration());
  TranslationContext ctx = context();
  Expr cond = ExpressionTranslator(ctx, nullptr).translate({t, b + 1, body});
  StatementResult probe;
  try {
    // CASE turns a condition that is NULL into 0, so an unknown result takes the else branch.
    query("SELECT CASE WHEN " + cond.sql + " THEN 1 ELSE 0 END", {}, probe);
  } catch (const SqliteFailure& f) {
    // Mapped here because the "if" branch of run() catches SqlError but not SqliteFailure.
    throw ErrorMapper::map(f, catalogue_, state_.spid, false);
  }
  const bool yes = !probe.rows.empty() && std::get<int64_t>(probe.rows[0][0]) == 1;
  if (yes) {
    run(t, body, bodyEnd, false);
    if (endBatch_) return;
  } else if (bodyEnd < e && t[bodyEnd].isWord("else")) {
    // The else branch reaches to the end of the statement, so an "else if" chain is handled by the
    // nested run().
    run(t, bodyEnd + 1, e, false);
  } else {
    // A false condition without an else still sends one empty result, so the sink gets an answer
    // for the statement.
    emit(StatementResult());
  }
}

// Chooses the translator or handler for a statement. Errors leave as exceptions, which run() turns
// into results.
StatementResult SqliteSession::dispatch(const Tokens& t, size_t b, size_t e, bool first) {
  // Makes getdate() read the clock again for this statement and then keep that value for all its
  // rows.
  functions_.nowValid = false;
  functions_.dateOrder = state_.dateOrder;
  // Has to come before translation: the generation number is how schema changes made by other
  // sessions reach this catalogue.
  catalogue_.sync(engine_.schemaGeneration());
  const Token& k = t[b];
  if (!k.isWord()) throw SqlError::syntax(k.text);
  TranslationContext ctx = context();
  const StatementKind kind = StatementKinds::of(t, b, e);
  // With fmtonly on the client wants descriptions without effects, so a change is refused and not
  // silently skipped.
  if (state_.fmtonly && StatementKinds::changesData(kind))
    throw SqlError::unsupported("the statement '" + k.text + "' with set fmtonly on");
  switch (kind) {
    case StatementKind::Select:
      if (findWord(t, b, e, "into") < e) {
        if (state_.fmtonly) throw SqlError::unsupported("select into with set fmtonly on");
        return runTranslation(DdlTranslator(ctx).selectInto(t, b, e, findWord(t, b, e, "into")));
      }
      return translated(kind, t, b, e, ctx);
    case StatementKind::InsertBulk:
      return insertBulk(t, b + 2, e);
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete:
      return translated(kind, t, b, e, ctx);
    case StatementKind::Truncate:
      return runTranslation(DmlTranslator(ctx).truncate(t, b, e));
    case StatementKind::Create:
      return runTranslation(DdlTranslator(ctx).create(t, b, e));
    case StatementKind::Drop:
      return runTranslation(DdlTranslator(ctx).drop(t, b, e));
    case StatementKind::Alter:
      return runTranslation(DdlTranslator(ctx).alter(t, b, e));
    case StatementKind::Transaction:
      return transaction(t, b, e);
    case StatementKind::Set:
      return setOption(t, b, e);
    case StatementKind::Use:
      return use(t, b, e);
    case StatementKind::Print:
      return print(t, b, e);
    case StatementKind::Exec:
      return procedure(t, b + 1, e);
    case StatementKind::NoOp:
      return StatementResult();
    case StatementKind::OtherKeyword:
      throw SqlError::unsupported("the statement '" + k.text + "'");
    case StatementKind::ProcedureCall:
      // A procedure name alone is a call when it opens the batch.
      if (first) return procedure(t, b, e);
      // Anywhere but at the start of a batch, a bare name falls through to the syntax error.
      break;
  }
  throw SqlError::syntax(k.text);
}

// Reuses a kept translation where it can. Literals are passed as bound values, so a kept statement
// runs with the values of the present one.
StatementResult SqliteSession::translated(StatementKind kind, const Tokens& t, size_t b, size_t e,
                                          TranslationContext& ctx) {
  if (!TranslationCache::keeps(t, b, e)) return runTranslation(translate(kind, t, b, e, ctx));
  const std::string key = TranslationCache::keyOf(t, b, e, state_);
  std::vector<BoundValue> values;
  // On a hit, values receives the literals found in this statement's tokens.
  if (const Translation* kept = translations_.find(key, t, b, ctx, values))
    return runTranslation(*kept, values);
  LiteralParameters used;
  used.first = &t[b];
  used.last = &t[b] + (e - b);
  ctx.params = &used;
  Translation tr = translate(kind, t, b, e, ctx);
  // used is local to this call, so ctx must not go on pointing to it.
  ctx.params = nullptr;
  translations_.store(key, t, b, e, ctx, tr, used);
  // The values are moved out after store() has been given used, since the move empties them.
  tr.params = std::move(used.values);
  return runTranslation(tr);
}

Translation SqliteSession::translate(StatementKind kind, const Tokens& t, size_t b, size_t e,
                                     TranslationContext& ctx) {
  switch (kind) {
    case StatementKind::Insert:
      return DmlTranslator(ctx).insert(t, b, e);
    case StatementKind::Update:
      return DmlTranslator(ctx).update(t, b, e);
    case StatementKind::Delete:
      return DmlTranslator(ctx).remove(t, b, e);
    default:
      break;
  }
  Translation tr;
  // Under fmtonly the session's rowcount is not passed on, because LIMIT 0 is appended below and
  // SQLite accepts one LIMIT clause.
  SelectOutput sel = SelectTranslator(ctx, nullptr)
                         .translate(t, b, e, state_.fmtonly ? 0 : state_.rowcount, nullptr);
  // The column descriptions without a single row, as bulk-copy clients ask for them.
  if (state_.fmtonly) sel.sql += " LIMIT 0";
  tr.sql.push_back(sel.sql);
  tr.isQuery = true;
  tr.columns = sel.columns;
  return tr;
}

// Runs the SQL of one translated statement, all of it or none. A new database is handled apart, as
// it is a row in sysdatabases and has no file of its own.
StatementResult SqliteSession::runTranslation(const Translation& tr,
                                              const std::vector<BoundValue>& params) {
  StatementResult r;
  if (tr.createDatabase) {
    if (state_.trancount > 0)
      throw SqlError(226, 16,
                     "CREATE DATABASE command not allowed within multi-statement transaction.");
    if (engine_.hasDatabase(*tr.createDatabase))
      throw SqlError(1801, 16, "Database '" + *tr.createDatabase + "' already exists.");
    engine_.registerDatabase(db_.get(), *tr.createDatabase);
    return r;
  }
  const bool several = tr.sql.size() > 1;
  int64_t changes = 0;
  try {
    // With several SQL statements a failure in the second has to undo the first. A savepoint does
    // this inside a transaction and outside one alike; outside, its release commits.
    if (several) execSql("SAVEPOINT dbs_statement");
    try {
      for (size_t i = 0; i < tr.sql.size(); ++i) {
        const bool last = i + 1 == tr.sql.size();
        if (tr.isQuery && last) {
          query(tr.sql[i], tr.columns, r, params, true);
        } else if (tr.changesSchema && !(tr.counts && last)) {
          // Schema statements run without the statement cache. The last of a counting translation
          // goes through change() instead, which returns the number of rows.
          execSql(tr.sql[i]);
        } else {
          changes = change(tr.sql[i], params);
        }
      }
      if (several) execSql("RELEASE dbs_statement");
    } catch (...) {
      // If SQLite has already rolled back the whole transaction, the savepoint went with it and
      // there is nothing to undo.
      if (several && !sqlite3_get_autocommit(db_.get())) {
        sqlite3_exec(db_.get(), "ROLLBACK TO dbs_statement", nullptr, nullptr, nullptr);
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it has to be released as
        // well.
        sqlite3_exec(db_.get(), "RELEASE dbs_statement", nullptr, nullptr, nullptr);
      }
      throw;
    }
  } catch (const SqliteFailure& f) {
    if (tr.changesSchema) catalogue_.clear();
    throw ErrorMapper::map(f, catalogue_, state_.spid, tr.changesSchema);
  }
  if (tr.counts) {
    r.countValid = true;
    r.count = changes;
  }
  // Hides the count from the client. The number stays in r.count, so the session's last row count
  // is still right.
  if (state_.nocount) r.countValid = false;
  if (tr.changesSchema) {
    engine_.schemaChanged();
    catalogue_.clear();
    // Remembered because the end of the transaction decides whether the change stays, and other
    // sessions have to be told again then.
    if (state_.trancount > 0) ddlInTransaction_ = true;
  }
  return r;
}

// Returns a statement that belongs to the cache, with its values bound; callers must not finalise
// it.
sqlite3_stmt* SqliteSession::prepared(const std::string& sql,
                                      const std::vector<BoundValue>& params) {
  if (params.empty()) {
    journal(sql);
    return cache_.get(sql);
  }
  sqlite3_stmt* s = cache_.get(sql);
  try {
    bindValues(s, params);
  } catch (...) {
    // The statement stays in the cache, so a partly bound set of values must not be left for its
    // next use.
    sqlite3_clear_bindings(s);
    throw;
  }
  // The journal shows the statement as it runs, with its literals in place.
  if (engine_.journal()) {
    char* expanded = sqlite3_expanded_sql(s);
    // sqlite3_expanded_sql() returns null when memory or the length limit runs out. The journal
    // then gets the text with its placeholders.
    journal(expanded ? std::string(expanded) : sql);
    sqlite3_free(expanded);
  }
  return s;
}

void SqliteSession::query(const std::string& sql, const std::vector<ResultColumn>& hints,
                          StatementResult& out, const std::vector<BoundValue>& params,
                          bool stream) {
  sqlite3_stmt* s = prepared(sql, params);
  StatementUse guard{s};
  try {
    ResultReader::read(s, hints, catalogue_, resultBudget_, out, stream ? sink_ : nullptr);
  } catch (const SqliteFailure& f) {
    // The sink refused a row: the client cancelled or went away.
    if (f.code() == SQLITE_INTERRUPT) interruptNow(true);
    throw;
  }
}

// Steps to the end, discarding any rows, and returns the number of rows changed.
int64_t SqliteSession::change(const std::string& sql, const std::vector<BoundValue>& params) {
  sqlite3_stmt* s = prepared(sql, params);
  StatementUse guard{s};
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw SqliteFailure(rc, sqlite3_errmsg(db_.get()));
  // Read straight away, as the next change on this connection overwrites the number.
  return sqlite3_changes64(db_.get());
}

void SqliteSession::execSql(const std::string& sql) {
  journal(sql);
  sqliteExec(db_.get(), sql);
}

// runTranslation() raised the generation when the schema statement ran, but until the commit other
// sessions still read the old schema under that number. Raising it again makes them look once
// more.
void SqliteSession::endTransaction() {
  if (ddlInTransaction_) {
    engine_.schemaChanged();
    catalogue_.clear();
    ddlInTransaction_ = false;
  }
}

// Only the outermost pair reaches SQLite. Two begins and two commits take the count through 1, 2,
// 1, 0, with BEGIN sent at the first step and COMMIT at the last. A rollback goes to 0 from any
// depth, and a commit or rollback without a transaction does nothing.
StatementResult SqliteSession::transaction(const Tokens& t, size_t b, size_t e) {
  const std::string& w = t[b].lower;
  // Transaction names are accepted and ignored: only @@trancount counts.
  size_t i = b + 1;
  if (i < e && (t[i].isWord("tran") || t[i].isWord("transaction") || t[i].isWord("work"))) ++i;
  if (i < e && t[i].isName()) ++i;
  if (i != e) throw SqlError::syntax(t[i].text);
  if (w == "save") throw SqlError::unsupported("save transaction");
  if (w == "begin") {
    if (t[b + 1].isWord("work")) throw SqlError::syntax("work");
    // IMMEDIATE takes the write lock now, so a later write need not turn a read lock into a write
    // lock, which can fail. The count goes up after this has succeeded.
    if (state_.trancount == 0) execSql("BEGIN IMMEDIATE");
    ++state_.trancount;
  } else if (w == "commit") {
    if (state_.trancount > 0 && --state_.trancount == 0) {
      try {
        execSql("COMMIT");
      } catch (const SqliteFailure&) {
        // SQLite can keep the transaction open when COMMIT fails, while the count is already 0.
        // The rollback makes the two agree again.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        endTransaction();
        throw;
      }
      endTransaction();
    }
  } else {
    if (state_.trancount > 0) {
      state_.trancount = 0;
      execSql("ROLLBACK");
      endTransaction();
    }
  }
  return StatementResult();
}

// A failed option ends the batch, because the statements after it would run under settings the
// client did not ask for.
StatementResult SqliteSession::setOption(const Tokens& t, size_t b, size_t e) {
  try {
    return applySetOption(t, b, e);
  } catch (const SqlError&) {
    endBatch_ = true;
    throw;
  }
}

StatementResult SqliteSession::applySetOption(const Tokens& t, size_t b, size_t e) {
  size_t i = b + 1;
  if (i >= e || !t[i].isWord()) throw SqlError::syntax("set");
  const std::string opt = t[i].lower;
  ++i;
  bool flag = false;
  if (opt == "rowcount") {
    if (!(i + 1 == e && t[i].kind == TokenKind::Number && !t[i].isFloat))
      throw SqlError::unsupported("set rowcount with a value other than a number");
    state_.rowcount = std::atol(t[i].text.c_str());
    return StatementResult();
  }
  if (opt == "nocount" && onOff(t, i, e, flag)) {
    state_.nocount = flag;
    return StatementResult();
  }
  if (opt == "quoted_identifier" && onOff(t, i, e, flag)) {
    state_.quotedIdentifiers = flag;
    return StatementResult();
  }
  if (opt == "fmtonly" && onOff(t, i, e, flag)) {
    state_.fmtonly = flag;
    return StatementResult();
  }
  if (opt == "dateformat" && i + 1 == e) {
    // The order may be given as a word or a quoted string, in any case.
    std::string v = lowerCase(t[i].kind == TokenKind::String ? t[i].value : t[i].text);
    if (v == "mdy")
      state_.dateOrder = DateOrder::MDY;
    else if (v == "dmy")
      state_.dateOrder = DateOrder::DMY;
    else if (v == "ymd")
      state_.dateOrder = DateOrder::YMD;
    else
      throw SqlError::unsupported("set dateformat " + v);
    return StatementResult();
  }
  if (opt == "lock") {
    if (i + 1 == e && t[i].isWord("nowait")) {
      // With 0, both the busy handler and the queue for the write turn stop waiting.
      busyTimeoutMs_ = 0;
      return StatementResult();
    }
    if (i < e && t[i].isWord("wait")) {
      // The number is in seconds: "set lock wait 5" gives 5000 ms. Without a number the engine's
      // timeout applies again.
      int ms = (i + 2 == e && t[i + 1].kind == TokenKind::Number)
                   ? std::atoi(t[i + 1].text.c_str()) * 1000
                   : engine_.busyTimeout();
      busyTimeoutMs_ = ms;
      return StatementResult();
    }
  }
  // Options that change no result here, in any setting.
  static const char* const harmless[] = {
      "textsize",         "language",   "char_convert",   "arithabort",        "arithignore",
      "ansi_permissions", "close",      "flushmessage",   "forceplan",         "statistics",
      "showplan",         "clientname", "clienthostname", "clientapplname",    "transaction",
      "datefirst",        "cursor",     "role",           "proc_return_status"};
  // These are accepted whatever follows the name; their arguments are not checked.
  for (const char* h : harmless)
    if (opt == h) return StatementResult();
  // Options accepted only in the setting this server always has.
  static const char* const offOnly[] = {"chained",   "ansinull", "string_rtruncation",
                                        "parseonly", "noexec",   "fipsflagger"};
  for (const char* o : offOnly) {
    if (opt == o && onOff(t, i, e, flag)) {
      if (!flag) return StatementResult();
      // Refused openly, since a client that was told yes would count on behaviour it does not get.
      throw SqlError::unsupported("set " + opt + " on");
    }
  }
  throw SqlError::unsupported("set " + opt);
}

StatementResult SqliteSession::use(const Tokens& t, size_t b, size_t e) {
  if (b + 2 != e || !t[b + 1].isName()) throw SqlError::syntax("use");
  const std::string name = t[b + 1].name();
  if (!engine_.hasDatabase(name))
    throw SqlError(
        911, 11,
        "Attempt to locate entry in sysdatabases for database '" + name +
            "' by name failed - no entry found under that name. Make sure that name is entered "
            "properly.");
  state_.database = name;
  // The registry keeps its own copy of the current database, so it has to be told of the switch.
  if (listed_) engine_.registry().setDatabase(state_.spid, name, engine_.dbid(name));
  StatementResult r;
  r.newDatabase = name;
  return r;
}

StatementResult SqliteSession::print(const Tokens& t, size_t b, size_t e) {
  if (b + 2 != e || t[b + 1].kind != TokenKind::String)
    throw SqlError::unsupported("print of anything but one string literal");
  StatementResult r;
  Message m;
  m.number = 0;
  m.severity = 0;
  m.text = t[b + 1].value;
  r.messages.push_back(m);
  return r;
}

// Reads the procedure name and its arguments, then hands the call to the built-in procedures. The
// range starts at the name, after any "exec".
StatementResult SqliteSession::procedure(const Tokens& t, size_t b, size_t e) {
  if (b >= e) throw SqlError::syntax("exec");
  if (t[b].kind == TokenKind::Variable) throw SqlError::unsupported("exec @status = procedure");
  DottedName n = readDottedName(t, b, e);
  ProcedureCall call;
  call.name = lowerCase(n.parts.back());
  call.written = n.text;
  call.database = state_.database;
  // In a two-part name the first part is a database if one of that name exists, and otherwise an
  // owner: "dbo.sp_help" stays in the current database unless there is a database called dbo.
  if (n.parts.size() == 3 || (n.parts.size() == 2 && engine_.hasDatabase(n.parts[0]))) {
    call.database = n.parts[0];
    if (!engine_.hasDatabase(call.database))
      throw SqlError(
          2812, 16,
          "Stored procedure '" + n.text +
              "' not found. Specify owner.objectname or use sp_help "
              "to check whether the object exists (sp_help may produce lots of output).");
  }
  if (n.end < e) {
    for (const auto& a : splitList(t, n.end, e)) {
      size_t i = a.first;
      ProcArg arg;
      if (t[i].kind == TokenKind::Variable) {
        if (!(i + 1 < a.second && t[i + 1].isSymbol("=")))
          throw SqlError::unsupported("variables as arguments");
        // Drops the "@", so "@objname = 'titles'" gives an argument named objname.
        arg.name = t[i].lower.substr(1);
        i += 2;
      }
      bool negative = false;
      // The minus sign is a token of its own, so -5 arrives as two tokens.
      if (i < a.second && t[i].isSymbol("-")) {
        negative = true;
        ++i;
      }
      if (i + 1 != a.second) {
        if (i + 1 < a.second && t[i + 1].isWord("output"))
          throw SqlError::unsupported("output parameters");
        throw SqlError::syntax(i < a.second ? t[i].text : std::string(","));
      }
      const Token& v = t[i];
      if (v.kind == TokenKind::String) {
        arg.text = v.value;
      } else if (v.kind == TokenKind::Number) {
        arg.isNumber = true;
        arg.text = (negative ? "-" : "") + v.text;
      } else if (v.isWord("null")) {
        arg.isNull = true;
      } else if (v.isName()) {
        // A bare name counts as a string, so "sp_help titles" means the same as "sp_help
        // 'titles'".
        arg.text = v.name();
      } else {
        throw SqlError::syntax(v.text);
      }
      call.args.push_back(arg);
    }
  }
  BuiltinProcedures procs(engine_, catalogue_, state_,
                          [this](const std::string& sql, const std::vector<ResultColumn>& hints,
                                 StatementResult& out) { query(sql, hints, out); });
  try {
    return procs.call(call);
  } catch (const SqliteFailure& f) {
    throw ErrorMapper::map(f, catalogue_, state_.spid, false);
  }
}

// First half of a bulk copy: checks the table and returns the columns the client has to send. No
// rows are stored yet.
StatementResult SqliteSession::insertBulk(const Tokens& t, size_t b, size_t e) {
  // Cleared first, so that a failed "insert bulk" does not leave an earlier table waiting for the
  // rows.
  bulkTable_.reset();
  DottedName n = readDottedName(t, b, e);
  if (n.end != e) throw SqlError::syntax(t[n.end].text);
  TableRef ref = resolveTableName(context(), n);
  const TableInfo* info = catalogue_.find(ref.sqliteName);
  if (!info) throw SqlError::unknownTable(ref.written);
  for (const auto& c : info->columns)
    if (c.decl.type.wire == WireType::Text || c.decl.type.wire == WireType::Image ||
        c.decl.type.wire == WireType::LongChar)
      throw SqlError::unsupported(
          "bulk copy into a table with text, image or character columns over 255 bytes");
  BulkLoader loader(*info);
  // The name is kept and not the TableInfo pointer, because the catalogue can change before the
  // rows arrive.
  bulkTable_ = info->sqliteName;
  StatementResult r;
  r.bulkColumns = loader.columns();
  return r;
}

// Second half of a bulk copy. It runs outside execute(), so it takes the write turn itself and
// returns its result without using the sink.
StatementResult SqliteSession::bulkInsert(const std::vector<Row>& rows) {
  if (Journal* j = engine_.journal())
    j->write(state_.spid, "batch", "<bulk rows: " + std::to_string(rows.size()) + ">");
  StatementResult r;
  try {
    if (!bulkTable_) throw SqlError::unsupported("bulk rows without insert bulk");
    takeWriteTurn();
    storeBulkRows(rows);
    r.countValid = !state_.nocount;
    // The rows are stored all or none, so on success the count is the number received.
    r.count = static_cast<int64_t>(rows.size());
  } catch (const SqlError& err) {
    r = failure(err);
  } catch (const SqliteFailure& f) {
    r = failure(ErrorMapper::map(f, catalogue_, state_.spid, false));
  }
  // One "insert bulk" serves one call, whether or not the rows could be stored.
  bulkTable_.reset();
  if (state_.trancount > 0 && sqlite3_get_autocommit(db_.get())) {
    state_.trancount = 0;
    endTransaction();
  }
  releaseWriteTurnOutsideTransaction();
  return r;
}

void SqliteSession::storeBulkRows(const std::vector<Row>& rows) {
  catalogue_.sync(engine_.schemaGeneration());
  const TableInfo* info = catalogue_.find(*bulkTable_);
  // The table may have been dropped since insertBulk() accepted it.
  if (!info) throw SqlError::unknownTable(*bulkTable_);
  BulkLoader loader(*info);
  // All rows or none.
  execSql("SAVEPOINT dbs_bulk");
  try {
    journal(loader.insertSql());
    sqlite3_stmt* s = cache_.get(loader.insertSql());
    StatementUse guard{s};
    for (const Row& row : rows) {
      // SQLite rejects new values on a statement that has been stepped and not reset. Clearing the
      // bindings keeps a value of the previous row from being stored again.
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      loader.bind(s, row);
      int rc = sqlite3_step(s);
      if (rc != SQLITE_DONE) throw SqliteFailure(rc, sqlite3_errmsg(db_.get()));
    }
    execSql("RELEASE dbs_bulk");
  } catch (...) {
    // As in runTranslation(), the savepoint is gone if SQLite has already ended the transaction.
    if (!sqlite3_get_autocommit(db_.get())) {
      sqlite3_exec(db_.get(), "ROLLBACK TO dbs_bulk", nullptr, nullptr, nullptr);
      sqlite3_exec(db_.get(), "RELEASE dbs_bulk", nullptr, nullptr, nullptr);
    }
    throw;
  }
}

}  // namespace dbs
