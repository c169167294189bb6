// Throughput of the stand-in database server through DB-Library over loopback,
// next to the same statements run in-process on SQLite: (a) select 1 round trips,
// (b) single-row inserts in autocommit and in one transaction, (c) (a) on 8
// connections at once.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DbServer.h"
#include "TdsClient.h"
#include "TempDir.h"

using testsupport::DbServer;
using testsupport::TdsClient;

namespace {

constexpr int N = 20000;
constexpr int THREADS = 8;

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void mustRun(TdsClient& c, const std::string& sql) {
  DBPROCESS* p = c.handle();
  if (dbcmd(p, sql.c_str()) != SUCCEED || dbsqlexec(p) != SUCCEED)
    throw std::runtime_error("failed: " + sql);
  while (dbresults(p) == SUCCEED)
    while (dbnextrow(p) == REG_ROW) {
    }
}

// The same statements in-process: prepared, stepped and finalised one by one, as
// an engine without a statement cache does.
class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE IF NOT EXISTS bench_rows (k INTEGER, v TEXT)");
  }
  ~Sqlite() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string insertSql(int i) {
  return "insert bench_rows values (" + std::to_string(i) + ", 'row text')";
}
std::string sqliteInsertSql(int i) {
  return "INSERT INTO bench_rows VALUES (" + std::to_string(i) + ", 'row text')";
}

void report(const char* what, int statements, double server, double local) {
  double serverRate = statements / server, localRate = statements / local;
  std::printf("%-44s %8d stmts  dbserver %9.0f/s  sqlite %10.0f/s  ratio %6.1fx\n", what,
              statements, serverRate, localRate, localRate / serverRate);
}

}  // namespace

int main() {
  try {
    DbServer server;
    TdsClient::Login login;
    login.server = server.serverName();
    login.user = server.user();
    login.password = server.password();
    login.application = "dbserver-bench";
    auto c = TdsClient::connect(login);
    mustRun(*c, "create table bench_rows (k int, v varchar(20) null)");

    testsupport::TempDir dir("bench");
    Sqlite local(dir.file("local.db"));

    double s = seconds([&] {
      for (int i = 0; i < N; ++i) mustRun(*c, "select 1");
    });
    double l = seconds([&] {
      for (int i = 0; i < N; ++i) local.exec("SELECT 1");
    });
    report("(a) select 1, one connection", N, s, l);

    s = seconds([&] {
      for (int i = 0; i < N; ++i) mustRun(*c, insertSql(i));
    });
    l = seconds([&] {
      for (int i = 0; i < N; ++i) local.exec(sqliteInsertSql(i));
    });
    report("(b) insert, autocommit", N, s, l);

    s = seconds([&] {
      mustRun(*c, "begin tran");
      for (int i = 0; i < N; ++i) mustRun(*c, insertSql(i));
      mustRun(*c, "commit tran");
    });
    l = seconds([&] {
      local.exec("BEGIN IMMEDIATE");
      for (int i = 0; i < N; ++i) local.exec(sqliteInsertSql(i));
      local.exec("COMMIT");
    });
    report("(b) insert, one transaction", N, s, l);

    std::atomic<int> failures{0};
    s = seconds([&] {
      std::vector<std::thread> threads;
      for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
          try {
            auto cc = TdsClient::connect(login);
            for (int i = 0; i < N; ++i) mustRun(*cc, "select 1");
          } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ++failures;
          }
        });
      }
      for (auto& t : threads) t.join();
    });
    l = seconds([&] {
      std::vector<std::thread> threads;
      for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
          Sqlite own(dir.file("local.db"));
          for (int i = 0; i < N; ++i) own.exec("SELECT 1");
        });
      }
      for (auto& t : threads) t.join();
    });
    report("(c) select 1, 8 connections (aggregate)", N * THREADS, s, l);
    return failures.load() == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbserver_bench: %s\n", e.what());
    return 1;
  }
}
