/*
 * Runs a private database server process for a test and talks to it as a client. Construction
 * copies an initialised data directory, adds a login with a random password, starts the server,
 * waits for its port file and only then writes the FreeTDS configuration, which needs the real
 * port. Impl holds the paths, the child process and that configuration. query() connects by server
 * name, so it depends on the configuration being in place, and failNext() and dropSession() are
 * batches sent through it.
 */
#include "DbServer.h"

#include <openssl/rand.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "FreeTdsConfig.h"
#include "TdsClient.h"
#include "Files.h"
#include "TempDir.h"

#ifndef DBSERVER_BIN
#error "DBSERVER_BIN must name the dbserver program"
#endif
#ifndef DBSERVER_SCHEMA_DIR
#error "DBSERVER_SCHEMA_DIR must name the schema directory"
#endif

namespace fs = std::filesystem;

namespace testsupport {

namespace {
constexpr const char* USER = "tester";
// The fixture's password is random and thrown away with the directory; the floor
// keeps each fixture's start fast.
constexpr const char* TEST_ITERATIONS = "1000";
constexpr int START_TIMEOUT_MS = 10000;

// Turns 10 random bytes into 20 hex digits; 0xa7 becomes "a7". No digit is a newline, so the
// password fits on the single input line given to add-login.
std::string randomPassword() {
  unsigned char b[10];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes");
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Returns the whole log. A log that cannot be read must not throw here, or it would hide the start
// failure being reported.
std::string logTail(const std::string& path) {
  try {
    return readFile(path);
  } catch (const std::exception&) {
    return "(no server log)";
  }
}

// One initialised data directory per schema list and process: init runs once, each
// fixture copies it.
class Templates {
 public:
  // The lock is held while init runs, so a second caller with the same list waits and then finds
  // the finished directory. The newline after each path keeps lists apart: {"a", "bc"} and {"ab",
  // "c"} would otherwise share the key "abc". The order of the files counts too.
  std::string dataDirFor(const std::vector<std::string>& schemaFiles) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key;
    for (const auto& f : schemaFiles) key += f + '\n';
    auto it = dirs_.find(key);
    if (it != dirs_.end()) return it->second->file("data");
    auto dir = std::make_unique<TempDir>("dbserver-template");
    std::vector<std::string> argv{DBSERVER_BIN, "init", "--data", dir->file("data")};
    if (schemaFiles.empty()) {
      argv.insert(argv.end(), {"--schema-dir", DBSERVER_SCHEMA_DIR});
    } else {
      for (const auto& f : schemaFiles) argv.insert(argv.end(), {"--schema", f});
    }
    std::string output;
    if (runProgram(argv, "", &output) != 0)
      throw std::runtime_error("dbserver init failed:\n" + output);
    std::string data = dir->file("data");
    // Stored only after init has succeeded, so a failed init leaves no entry and the next call
    // tries again. The path was taken first because dir is null after the move.
    dirs_[key] = std::move(dir);
    return data;
  }

 private:
  std::mutex mutex_;  // guards dirs_
  std::map<std::string, std::unique_ptr<TempDir>> dirs_;
};

Templates& templates() {
  static Templates t;  // process-wide by design: removed at exit
  return t;
}
}  // namespace

// Member order matters: root must exist before the paths built from it, and it is destroyed after
// conf and child, which use files inside it.
struct DbServer::Impl {
  Options options;
  TempDir root{"dbserver"};
  std::string dataDir = root.file("data");
  std::string loginsPath = root.file("logins");
  std::string portFile = root.file("port");
  std::string logPath = root.file("server.log");
  std::string confPath = root.file("etc/freetds.conf");  // FREETDS=root
  std::string password = randomPassword();
  std::string user = USER;
  int port = 0;
  std::unique_ptr<ChildProcess> child;
  std::unique_ptr<FreeTdsConfig> conf;

  void start(int wantedPort);
  void stop();
};

void DbServer::Impl::start(int wantedPort) {
  std::error_code ec;
  // A port file left by the previous run would end the wait below at once, before the new server
  // is up.
  fs::remove(portFile, ec);
  std::vector<std::string> argv = options.launcher;
  std::vector<std::string> serve{options.program.empty() ? DBSERVER_BIN : options.program,
                                 "serve",
                                 "--data",
                                 dataDir,
                                 "--logins",
                                 loginsPath,
                                 "--port",
                                 std::to_string(wantedPort),
                                 "--port-file",
                                 portFile,
                                 "--name",
                                 options.serverNames.front(),
                                 "--exit-with-stdin"};
  if (options.testHooks) serve.push_back("--test-hooks");
  argv.insert(argv.end(), serve.begin(), serve.end());
  argv.insert(argv.end(), options.serveArgs.begin(), options.serveArgs.end());
  ChildProcess::Options co;
  co.outputPath = logPath;
  co.keepStdinOpen = true;  // a killed test takes its server with it
  child = std::make_unique<ChildProcess>(argv, co);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  while (!fs::exists(portFile)) {
    // Checked on each pass so that a server that dies early is reported at once with its log, not
    // after the full timeout.
    if (!child->running())
      throw std::runtime_error("dbserver exited at start:\n" + logTail(logPath));
    if (std::chrono::steady_clock::now() > deadline) {
      child->stop(1000);
      throw std::runtime_error("dbserver did not start in time:\n" + logTail(logPath));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  port = std::stoi(readFile(portFile));
}

void DbServer::Impl::stop() {
  if (child) child->stop();
  child.reset();
}

DbServer::DbServer() : DbServer(Options()) {}

DbServer::DbServer(Options options) : impl_(new Impl) {
  try {
    if (options.serverNames.empty()) options.serverNames.push_back("TESTSRV");
    impl_->options = options;
    fs::copy(templates().dataDirFor(options.schemaFiles), impl_->dataDir,
             fs::copy_options::recursive);
    std::string output;
    // init and add-login run DBSERVER_BIN even when options.program names another server, so that
    // program must be able to read the data and logins made here.
    std::vector<std::string> argv{DBSERVER_BIN,   "add-login",     "--logins",  impl_->loginsPath,
                                  "--iterations", TEST_ITERATIONS, impl_->user, options.database};
    if (runProgram(argv, impl_->password + "\n", &output) != 0)
      throw std::runtime_error("dbserver add-login failed:\n" + output);
    impl_->start(0);
    impl_->conf =
        std::make_unique<FreeTdsConfig>(impl_->root.path(), options.serverNames, impl_->port);
  } catch (...) {
    // The destructor does not run when a constructor throws, so impl_ has to be freed here.
    delete impl_;
    throw;
  }
}

DbServer::~DbServer() {
  // Brings back the old FREETDS variables first; the directory they point to goes only after the
  // server has stopped.
  impl_->conf.reset();
  impl_->stop();
  delete impl_;
}

int DbServer::port() const { return impl_->port; }
const std::string& DbServer::serverName() const { return impl_->options.serverNames.front(); }
const std::string& DbServer::user() const { return impl_->user; }
const std::string& DbServer::password() const { return impl_->password; }
const std::string& DbServer::dir() const { return impl_->root.path(); }
const std::string& DbServer::confPath() const { return impl_->confPath; }

int DbServer::pid() const { return impl_->child ? impl_->child->pid() : -1; }
const std::string& DbServer::logPath() const { return impl_->logPath; }

int DbServer::waitForExit(int timeoutMs) {
  if (!impl_->child) throw std::runtime_error("the server is not running");
  return impl_->child->waitStatus(timeoutMs);
}

void DbServer::restart() {
  impl_->stop();
  // Asking for the same port keeps the written freetds.conf valid.
  impl_->start(impl_->port);
}

// Each line is spid, kind and text, separated by tabs; a line with fewer than two tabs is skipped,
// and a file that cannot be opened gives an empty list.
std::vector<JournalEntry> DbServer::journal() const {
  std::vector<JournalEntry> entries;
  std::ifstream in(impl_->dataDir + "/journal.log");
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find('\t');
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    JournalEntry e;
    e.spid = std::atoi(line.substr(0, a).c_str());
    e.kind = line.substr(a + 1, b - a - 1);
    for (size_t i = b + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        char n = line[++i];
        // Undoes the escapes that keep an entry on one line: \n and \t become newline and tab, and
        // any other escaped character stands for itself.
        e.text += n == 'n' ? '\n' : n == 't' ? '\t' : n;
      } else {
        e.text += c;
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}
}  // namespace

void DbServer::failNext(const std::string& pattern, int msgno, int severity) {
  query("sp_dbs_fail " + quoted(pattern) + ", " + std::to_string(msgno) + ", " +
        std::to_string(severity));
}

void DbServer::dropSession(int spid) { query("sp_dbs_kill " + std::to_string(spid)); }

// Each call opens its own connection, so session settings do not carry over to the next. Rows of
// all result sets end up in one list with no mark between sets.
std::vector<std::string> DbServer::query(const std::string& sql) {
  TdsClient::Login login;
  login.server = serverName();
  login.user = impl_->user;
  login.password = impl_->password;
  login.application = "dbserver-fixture";
  auto client = TdsClient::connect(login);
  BatchOutcome o = client->run(sql);
  // Messages of severity 10 or less are informational and do not make the query fail.
  std::string failure;
  for (const auto& m : o.messages)
    if (m.severity > 10) failure += "\n  " + std::to_string(m.number) + ": " + m.text;
  bool failed = !o.execOk;
  for (const auto& rs : o.results) failed = failed || !rs.ok;
  if (failed || !failure.empty()) throw std::runtime_error("query failed: " + sql + failure);
  std::vector<std::string> rows;
  for (const auto& rs : o.results) {
    for (const auto& row : rs.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        if (i) line += '\t';
        // A NULL column reads the same as the text "NULL".
        line += row[i].value_or("NULL");
      }
      rows.push_back(line);
    }
  }
  return rows;
}

}  // namespace testsupport
