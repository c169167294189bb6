/*
 * Keeps one SQLite file that holds all the databases, hands out connections to it, and guards the
 * state that sessions share. The constructor creates the file and then lets bootstrap() write the
 * master tables through a session of this same engine, so makeSession() already has to work at
 * that point. The map of database names mirrors the rows of master.sysdatabases: bootstrap() loads
 * it and registerDatabase() adds to both. Sessions take a pooled connection through makeSession()
 * and give it back when they end.
 */
#include "SqliteEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "DateTimeText.h"
#include "NumericText.h"
#include "SqliteSession.h"
#include "SysProcessesTable.h"

namespace dbs {
namespace {

// A blank input gives an empty string, which is how loadSchemaFile() recognises a batch with
// nothing to run. Carriage returns go too, so "  GO\r" becomes "GO".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The master tables, created through the dialect layer like any schema.
const char* const BOOTSTRAP =
    "begin tran\n"
    "create table master..sysdatabases (name varchar(30) not null, dbid smallint not null, "
    "crdate datetime not null, constraint sysdatabases_pk primary key (name))\n"
    "create table master..dbs_keys (db_name varchar(30) not null, key_name varchar(30) not null, "
    "key_value int not null, constraint dbs_keys_pk primary key (db_name, key_name))\n"
    "insert master..sysdatabases values ('master', 1, getdate())\n"
    "commit tran\n";

// The data file is created here rather than by SQLite, which would give it the
// umask's mode; its -wal and -shm files take the mode of the data file.
void createOwnerOnly(const std::string& path) {
  // O_EXCL makes the open fail with EEXIST when the file is already there, so a restart keeps its
  // data. The new file is empty, which SQLite takes as a new database.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  if (errno != EEXIST)
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<Engine> Engine::open(const std::string& dataDir) {
  return std::make_unique<SqliteEngine>(dataDir);
}

SqliteEngine::SqliteEngine(const std::string& dataDir)
    : dataDir_(dataDir), path_((std::filesystem::path(dataDir) / "store.db").string()) {
  // The directory has to come first, since O_CREAT makes the file but not the directories above
  // it.
  std::filesystem::create_directories(dataDir_);
  createOwnerOnly(path_);
  // Entered before bootstrap(), whose statements name master and are translated with hasDatabase()
  // as the lookup.
  databases_["master"] = 1;
  bootstrap();
}

SqliteEngine::~SqliteEngine() = default;

DbPtr SqliteEngine::openConnection() {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves the connection without a lock of its own, so no two threads may use it at the
  // same time.
  int rc =
      sqlite3_open_v2(path_.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the result is checked, because SQLite can return a handle even from a failed
  // open, and that handle has to be closed.
  DbPtr db(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open " + path_ + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  // With extended codes a SqliteFailure can tell a unique violation from other constraint errors,
  // where the plain code would be the same for both.
  sqlite3_extended_result_codes(db.get(), 1);
  // Covers the set-up below. A connection has one busy handler, so the one SqliteSession installs
  // later replaces this timeout.
  sqlite3_busy_timeout(db.get(), busyTimeoutMs_);
  // Double quotes always name things in the SQL this engine writes.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  try {
    // synchronous=NORMAL: in WAL mode a commit is durable once the log is synced at
    // checkpoints; a stand-in need not fsync every commit.
    sqliteExec(db.get(),
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON;"
               " PRAGMA foreign_keys=OFF; PRAGMA cache_size=-8192;");
    SysProcessesTable::install(db.get(), &registry_);
    NumericText::registerCollation(db.get());
  } catch (const SqliteFailure& f) {
    throw std::runtime_error("cannot set up a connection to " + path_ + ": " + f.what());
  }
  return db;
}

DbPtr SqliteEngine::takeConnection() {
  DbPtr db = idle_.take();
  return db ? std::move(db) : openConnection();
}

void SqliteEngine::bootstrap() {
  DbPtr db = openConnection();
  bool exists = false;
  {
    // The inner scope finalises this query before the session below starts to write on its own
    // connection.
    StmtPtr q =
        sqlitePrepare(db.get(), "SELECT 1 FROM sqlite_schema WHERE name = 'master.sysdatabases'");
    exists = sqlite3_step(q.get()) == SQLITE_ROW;
  }
  if (!exists) {
    SessionInfo info;
    info.user = "dbserver";
    info.database = "master";
    auto s = makeSession(info, false);
    // The cast holds because makeSession() builds nothing but SqliteSession objects.
    auto* session = static_cast<SqliteSession*>(s.get());
    s->execute(BOOTSTRAP);
    // execute() reports failed statements as results and does not throw for them, so the failure
    // has to be asked for.
    if (session->lastFailure())
      throw std::runtime_error("cannot initialise " + path_ + ": " +
                               session->lastFailure()->second);
  }
  StmtPtr q = sqlitePrepare(db.get(), "SELECT name, dbid FROM \"master.sysdatabases\"");
  std::lock_guard<std::mutex> lock(mutex_);
  while (sqlite3_step(q.get()) == SQLITE_ROW)
    databases_[sqliteText(q.get(), 0)] = sqlite3_column_int(q.get(), 1);
}

// Does nothing for a known name, so a schema file can be loaded again after a restart. The new id
// is one above the highest in use: with ids 1, 2 and 5 the next is 6, and gaps stay unfilled.
void SqliteEngine::registerDatabase(sqlite3* db, const std::string& name) {
  int dbid = 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (databases_.count(name)) return;
    for (const auto& kv : databases_) dbid = std::max(dbid, kv.second + 1);
  }
  // Not under the mutex: the insert may wait for another session's write lock.
  const std::string sql =
      "INSERT INTO \"master.sysdatabases\" (\"name\", \"dbid\", \"crdate\") VALUES (" +
      quoteString(name) + ", " + std::to_string(dbid) + ", " +
      quoteString(DateTimeText::stored(DateTimeText::now())) + ")";
  if (Journal* j = journal()) j->write(0, "sql", sql);
  sqliteExec(db, sql);
  std::lock_guard<std::mutex> lock(mutex_);
  // Added after the insert has succeeded, so a failed insert leaves the name unknown here as well.
  databases_[name] = dbid;
  // Names such as `db.t` resolve differently now: kept translations must go.
  schemaChanged();
}

bool SqliteEngine::hasDatabase(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return databases_.count(name) != 0;
}

// Returns 0 for an unknown name. Ids given out here start at 1, so the two cannot be confused.
int SqliteEngine::dbid(const std::string& database) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = databases_.find(database);
  return it == databases_.end() ? 0 : it->second;
}

// The database takes the file's name without its extension: "pubs.sql" loads into pubs. The first
// failing batch throws, and batches committed before it stay in the store.
void SqliteEngine::loadSchemaFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read schema file " + path);
  const std::string database = std::filesystem::path(path).stem().string();
  SessionInfo info;
  info.user = "dbserver";
  info.database = "master";
  auto s = makeSession(info, false);
  auto* session = static_cast<SqliteSession*>(s.get());
  try {
    registerDatabase(session->connection(), database);
  } catch (const SqliteFailure& f) {
    throw std::runtime_error("schema file " + path + ": cannot register database " + database +
                             ": " + f.what());
  }
  // The session had to open in master, because makeSession() puts a session there when its
  // database is not registered yet.
  s->execute("use " + database);
  std::string line, batch;
  int lineNo = 0, batchLine = 1;
  auto runBatch = [&]() {
    // Two "go" lines in a row, or one at the top of the file, leave nothing to run.
    if (!trim(batch).empty()) {
      s->execute(batch);
      if (session->lastFailure())
        throw std::runtime_error("schema file " + path + " (batch at line " +
                                 std::to_string(batchLine) + "): statement \"" +
                                 session->lastFailure()->first +
                                 "\" failed: " + session->lastFailure()->second);
    }
    batch.clear();
    batchLine = lineNo + 1;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::string word = trim(line);
    for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A separator has to stand alone on its line, in any case. A line such as "go 5" is kept as
    // part of the batch.
    if (word == "go") {
      runBatch();
    } else {
      batch += line + "\n";
    }
  }
  // Runs what follows the last "go", or the whole file if it has none.
  runBatch();
}

// The journal is created once and stays open, even if a later call passes false. Publishing its
// address through the atomic lets journal() read it without the mutex.
void SqliteEngine::enableTestHooks(bool journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  testHooks_ = true;
  if (journal && !journal_) {
    journal_ =
        std::make_unique<Journal>((std::filesystem::path(dataDir_) / "journal.log").string());
    journalView_ = journal_.get();
  }
}

void SqliteEngine::setKillHandler(std::function<bool(int spid)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  killHandler_ = std::move(handler);
}

// Reaches sessions opened afterwards, as each copies the value when constructed. An open session
// reads it again on "set lock wait" without a number.
void SqliteEngine::setBusyTimeout(int milliseconds) { busyTimeoutMs_ = milliseconds; }

void SqliteEngine::setServerName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  serverName_ = name;
}

std::string SqliteEngine::serverName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverName_;
}

std::unique_ptr<Session> SqliteEngine::openSession(const SessionInfo& info) {
  return makeSession(info, true);
}

std::unique_ptr<Session> SqliteEngine::makeSession(const SessionInfo& info, bool listed) {
  DbPtr db = takeConnection();
  SessionState st;
  st.user = info.user;
  st.host = info.host;
  // A login that names an unknown database is put in master, not refused.
  st.database = hasDatabase(info.database) ? info.database : "master";
  st.serverName = serverName();
  st.version =
      std::string("dbserver/12.5 stand-in database server on SQLite ") + sqlite3_libversion();
  if (listed) {
    ProcessInfo p;
    p.spid = info.spid;
    p.hostname = info.host;
    p.program = info.program;
    p.hostprocess = info.hostProcess;
    p.database = st.database;
    p.dbid = dbid(st.database);
    p.loginame = info.user;
    p.loginTime = DateTimeText::stored(DateTimeText::now());
    // The session uses the spid that the registry returns, which is also the key for removing the
    // entry.
    st.spid = registry_.add(p);
  }
  try {
    return std::make_unique<SqliteSession>(*this, std::move(db), st, listed);
  } catch (...) {
    // The destructor of a session does not run when its constructor throws, so the entry has to be
    // removed here.
    if (listed) registry_.remove(st.spid);
    throw;
  }
}

// Takes the oldest fault whose pattern occurs in the text, compared with case. A fault fires once:
// to fail two statements it has to be added twice.
std::optional<Message> SqliteEngine::takeFault(const std::string& statementText) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (statementText.find(it->pattern) != std::string::npos) {
      Message m;
      m.number = it->number;
      m.severity = static_cast<uint8_t>(it->severity);
      m.text = "Test fault injected for statements containing '" + it->pattern + "'.";
      faults_.erase(it);
      return m;
    }
  }
  return std::nullopt;
}

void SqliteEngine::addFault(const std::string& pattern, int number, int severity) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back({pattern, number, severity});
}

// The handler is copied and then called without the mutex, so it may call back into the engine;
// mutex_ is not recursive and would deadlock. With no handler set the answer is false.
bool SqliteEngine::kill(int spid) {
  std::function<bool(int)> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = killHandler_;
  }
  return handler ? handler(spid) : false;
}

}  // namespace dbs
