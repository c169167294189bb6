// Test fixture: a private stand-in database server on an ephemeral loopback port.
// Link the CMake target `dbserver_fixture`.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct JournalEntry {
  int spid = 0;
  std::string kind;  // "batch" (as received) or "sql" (one statement as executed on SQLite)
  std::string text;
};

class DbServer {
 public:
  struct Options {
    // Schema files loaded into the fresh data directory; empty means every db/*.sql.
    std::vector<std::string> schemaFiles;
    // Server names written to the generated freetds.conf, all pointing at this server.
    std::vector<std::string> serverNames{"TESTSRV"};
    // Default database of the test login.
    std::string database = "master";
    // Without the test hooks journal(), failNext() and dropSession() do not work; the
    // benchmark runs so, as production does.
    bool testHooks = true;
    // The server program; empty: the one built with this fixture.
    std::string program;
    // More options of `dbserver serve` (--login-timeout 200, ...).
    std::vector<std::string> serveArgs;
    // A command that runs the server, such as {"/usr/bin/prlimit", "--nofile=64", "--"} (a path: no
    // PATH search); it must exec the server in its own process.
    std::vector<std::string> launcher;
  };

  // Starts the server and points FREETDS/FREETDSCONF at its freetds.conf.
  // Throws std::runtime_error when the server does not come up.
  DbServer();
  explicit DbServer(Options options);
  ~DbServer();  // stops the server and removes its directory
  DbServer(const DbServer&) = delete;
  DbServer& operator=(const DbServer&) = delete;

  int port() const;
  const std::string& serverName() const;  // the first of Options::serverNames
  const std::string& user() const;        // a login made for this fixture
  const std::string& password() const;
  const std::string& dir() const;  // private root: data dir, conf, logs
  const std::string& confPath() const;
  // The server process, and the file its standard output and error go to.
  int pid() const;
  const std::string& logPath() const;
  // Waits up to `timeoutMs` for the server to exit by itself (after a signal the test
  // sent); returns its wait status, throws on timeout. restart() starts it again.
  int waitForExit(int timeoutMs);

  // Every journal entry so far, in order.
  std::vector<JournalEntry> journal() const;
  // Makes the next statement whose SQL contains `pattern` fail with msgno/severity.
  void failNext(const std::string& pattern, int msgno, int severity);
  // Drops the socket of session `spid` as a dead network would.
  void dropSession(int spid);
  // Stops and starts the server on the same port and data (restart survival tests).
  void restart();
  // Runs one batch as the fixture login and returns the rows as text, tab-separated.
  std::vector<std::string> query(const std::string& sql);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace testsupport
