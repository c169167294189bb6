// Throughput of the stand-in database server through DB-Library over loopback,
// next to the same statements run in-process on SQLite: (a) select 1 round trips,
// also as a share of a bare TCP ping-pong (the floor), (b) single-row inserts in
// autocommit, in one transaction, and 100 to a batch, (c) (a) on 8 connections at
// once, (d) a 100,000-row select, (e) the engine alone, in-process: what the server
// itself spends on a statement, (g) logins one after another. The server runs without its test
// hooks, as in production; `dbserver_bench PROGRAM` measures another build of the server. The
// machine is shared and its floor swings: (a), (c) and the batched inserts run in
// rounds, each next to its own floor, and print the median round; (f) is (a) with
// everything on one CPU, where the floor is the work of a round trip. One result line
// per operation on standard output (project ÷ anchor); the details in dbserver_bench.log.
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "DbServer.h"
#include "Engine.h"
#include "TcpPingPong.h"
#include "TdsClient.h"
#include "TempDir.h"

using testsupport::DbServer;
using testsupport::TdsClient;

namespace {

constexpr int N = 20000;
constexpr int THREADS = 8;
constexpr int PER_BATCH = 100;
constexpr int BIG_ROWS = 100000;
constexpr int ROUNDS = 7;
// A `select 1` request and its reply on the wire, for the floor.
constexpr size_t REQUEST_BYTES = 22, REPLY_BYTES = 45;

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
  // Reads every row of a query, as a client would: each column's value.
  long long readAll(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    long long sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      sum += sqlite3_column_int(st, 0) + sqlite3_column_bytes(st, 1);
    sqlite3_finalize(st);
    return sum;
  }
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

// `unit` empty: a detail line only, the operation's result line being its floor's.
void report(const bench::BenchLog& log, const char* what, int statements, double server,
            double local, const char* unit = "statements/s") {
  double serverRate = statements / server, localRate = statements / local;
  std::printf("%-44s %8d stmts  dbserver %9.0f/s  sqlite %10.0f/s  ratio %6.1fx\n", what,
              statements, serverRate, localRate, localRate / serverRate);
  if (*unit)
    log.result(bench::resultLine(std::string("dbserver ") + what, serverRate, "SQLite in-process",
                                 localRate, unit));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rounds of the server's round trips, each next to a floor of as many; the median
// round's rates and the median of the per-round ratios.
void reportFloor(const bench::BenchLog& log, const char* what, int roundTrips,
                 const std::vector<double>& server, const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (size_t i = 0; i < server.size(); ++i) ratios.push_back(server[i] / floor[i]);
  std::printf(
      "%-44s %8d trips  dbserver %9.0f/s  tcp    %10.0f/s  dbserver/floor %5.2f"
      " (rounds %.2f-%.2f)\n",
      what, roundTrips, median(server), median(floor), median(ratios),
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  log.result(bench::resultLine(std::string("dbserver ") + what, median(server),
                               "bare TCP ping-pong", median(floor), "round trips/s"));
}

long long readAll(TdsClient& c, const std::string& sql) {
  DBPROCESS* p = c.handle();
  if (dbcmd(p, sql.c_str()) != SUCCEED || dbsqlexec(p) != SUCCEED)
    throw std::runtime_error("failed: " + sql);
  long long sum = 0;
  while (dbresults(p) == SUCCEED)
    while (dbnextrow(p) == REG_ROW) {
      DBINT k = 0;
      std::memcpy(&k, dbdata(p, 1), sizeof k);
      sum += k + dbdatlen(p, 2);
    }
  return sum;
}

std::string insertBatch(int from) {
  std::string batch;
  for (int i = from; i < from + PER_BATCH; ++i)
    batch += "insert bench_rows values (" + std::to_string(i) + ", 'row text')\n";
  return batch;
}

// The engine without the wire: `select 1`, a select by a key that changes each time,
// and 100 inserts a batch in one transaction.
void engineAlone(const bench::BenchLog& log, const std::string& dir) {
  auto engine = dbs::Engine::open(dir);
  dbs::SessionInfo info;
  info.user = "bench";
  info.host = "localhost";
  info.program = "dbserver-bench";
  info.hostProcess = "1";
  info.database = "master";
  auto s = engine->openSession(info);
  s->execute("create table engine_rows (k int not null, v varchar(20) null)");
  s->execute("create index engine_rows_k on engine_rows (k)");
  const double inserts = seconds([&] {
    s->execute("begin tran");
    for (int i = 0; i < N; i += PER_BATCH) {
      std::string batch;
      for (int k = i; k < i + PER_BATCH; ++k)
        batch += "insert engine_rows values (" + std::to_string(k) + ", 'row text')\n";
      s->execute(batch);
    }
    s->execute("commit tran");
  });
  const double selects = seconds([&] {
    for (int i = 0; i < N; ++i) s->execute("select 1");
  });
  const double byKey = seconds([&] {
    for (int i = 0; i < N; ++i)
      s->execute("select v from engine_rows where k = " + std::to_string(i));
  });
  std::printf("%-44s select 1 %.2f us, select by key %.2f us, 100 per batch %.0f rows/s\n",
              "(e) the engine alone, in-process", selects * 1e6 / N, byKey * 1e6 / N, N / inserts);
  log.result(bench::resultLine("dbserver (e) the engine alone, select by key", N / byKey, "", 0,
                               "statements/s"));
}

TdsClient::Login benchLogin(const DbServer& server) {
  TdsClient::Login login;
  login.server = server.serverName();
  login.user = server.user();
  login.password = server.password();
  login.application = "dbserver-bench";
  return login;
}

// (g) A login as a one-shot program makes it: connect, `select 1`, log out, each next to
// a floor of bare connections with as many round trips (the login, FreeTDS's `select
// @@spid`, the select, the logout), the server side starting a thread for each.
void logins(const bench::BenchLog& log, const TdsClient::Login& login) {
  constexpr int LOGINS = 300, LOGIN_ROUND_TRIPS = 4;
  std::vector<double> rates, floors;
  for (int r = 0; r < ROUNDS; ++r) {
    const double t = seconds([&] {
      for (int i = 0; i < LOGINS; ++i) mustRun(*TdsClient::connect(login), "select 1");
    });
    rates.push_back(LOGINS / t);
    floors.push_back(tcpConnectRate(LOGINS, LOGIN_ROUND_TRIPS, REQUEST_BYTES, REPLY_BYTES));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < rates.size(); ++i) ratios.push_back(rates[i] / floors[i]);
  std::printf("%-44s %8d logins dbserver %9.0f/s (%.2f ms)  tcp %10.0f/s  ratio %5.2f\n",
              "(g) login, select 1, logout", LOGINS * ROUNDS, median(rates), 1000 / median(rates),
              median(floors), median(ratios));
  log.result(bench::resultLine("dbserver (g) login, select 1, logout", median(rates),
                               "bare TCP connections", median(floors), "logins/s"));
}

// (a) with the server, the client and the floor's two ends on one CPU: across CPUs a
// virtual machine's wake-ups can cost more than the server's whole reply, so only here
// does the floor measure what a round trip costs in work. Threads and child processes
// inherit the pinning from the thread that starts them.
void oneCpu(const bench::BenchLog& log, const DbServer::Options& base) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<int>(sched_getcpu()), &one);
  if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0)
    throw std::runtime_error("cannot pin the benchmark to one CPU");
  DbServer server(base);
  auto c = TdsClient::connect(benchLogin(server));
  std::vector<double> trips, floors;
  for (int r = 0; r < ROUNDS; ++r) {
    const double t = seconds([&] {
      for (int i = 0; i < N / ROUNDS; ++i) mustRun(*c, "select 1");
    });
    trips.push_back(N / ROUNDS / t);
    floors.push_back(tcpPingPongRate(1, N / ROUNDS, REQUEST_BYTES, REPLY_BYTES));
  }
  reportFloor(log, "(f) select 1, one connection, one CPU", N / ROUNDS * ROUNDS, trips, floors);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory statistics serialise every allocation on one mutex; the server does not
  // keep them either.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  try {
    const bench::BenchLog log("dbserver_bench");
    DbServer::Options options;
    options.testHooks = false;
    if (argc > 1) options.program = argv[1];
    DbServer server(options);
    const TdsClient::Login login = benchLogin(server);
    auto c = TdsClient::connect(login);
    mustRun(*c, "create table bench_rows (k int, v varchar(20) null)");

    testsupport::TempDir dir("bench");
    Sqlite local(dir.file("local.db"));

    std::vector<double> trips, floors;
    double s = 0;
    for (int r = 0; r < ROUNDS; ++r) {
      const double t = seconds([&] {
        for (int i = 0; i < N / ROUNDS; ++i) mustRun(*c, "select 1");
      });
      s += t;
      trips.push_back(N / ROUNDS / t);
      floors.push_back(tcpPingPongRate(1, N / ROUNDS, REQUEST_BYTES, REPLY_BYTES));
    }
    double l = seconds([&] {
      for (int i = 0; i < N; ++i) local.exec("SELECT 1");
    });
    report(log, "(a) select 1, one connection", N / ROUNDS * ROUNDS, s, l, "");
    reportFloor(log, "(a) select 1, one connection", N / ROUNDS * ROUNDS, trips, floors);

    s = seconds([&] {
      for (int i = 0; i < N; ++i) mustRun(*c, insertSql(i));
    });
    l = seconds([&] {
      for (int i = 0; i < N; ++i) local.exec(sqliteInsertSql(i));
    });
    report(log, "(b) insert, autocommit", N, s, l);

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
    report(log, "(b) insert, one transaction", N, s, l);

    // Rounds of batches in one transaction; the rows of the median round per second.
    std::vector<double> batched;
    mustRun(*c, "begin tran");
    for (int r = 0; r < ROUNDS; ++r) {
      const int from = N + r * (N / ROUNDS);
      const double t = seconds([&] {
        for (int i = from; i < from + N / ROUNDS; i += PER_BATCH) mustRun(*c, insertBatch(i));
      });
      batched.push_back(N / ROUNDS / t);
    }
    mustRun(*c, "commit tran");
    l = seconds([&] {
      local.exec("BEGIN IMMEDIATE");
      for (int i = 0; i < N; ++i) local.exec(sqliteInsertSql(i));
      local.exec("COMMIT");
    });
    report(log, "(b) insert, 100 per batch, one transaction", N, N / median(batched), l);
    std::printf("%-44s rounds %.0f-%.0f rows/s\n", "",
                *std::min_element(batched.begin(), batched.end()),
                *std::max_element(batched.begin(), batched.end()));

    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<TdsClient>> clients;
    for (int t = 0; t < THREADS; ++t) clients.push_back(TdsClient::connect(login));
    trips.clear();
    floors.clear();
    s = 0;
    for (int r = 0; r < ROUNDS; ++r) {
      const double t = seconds([&] {
        std::vector<std::thread> threads;
        for (auto& cc : clients) {
          threads.emplace_back([&] {
            try {
              for (int i = 0; i < N / ROUNDS; ++i) mustRun(*cc, "select 1");
            } catch (const std::exception& e) {
              std::fprintf(stderr, "%s\n", e.what());
              ++failures;
            }
          });
        }
        for (auto& th : threads) th.join();
      });
      s += t;
      trips.push_back(N / ROUNDS * THREADS / t);
      floors.push_back(tcpPingPongRate(THREADS, N / ROUNDS, REQUEST_BYTES, REPLY_BYTES));
    }
    clients.clear();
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
    report(log, "(c) select 1, 8 connections (aggregate)", N / ROUNDS * ROUNDS * THREADS, s, l, "");
    reportFloor(log, "(c) select 1, 8 connections (aggregate)", N / ROUNDS * ROUNDS * THREADS,
                trips, floors);

    mustRun(*c, "create table big_rows (k int not null, v varchar(20) not null)");
    mustRun(*c, "begin tran");
    for (int i = 0; i < BIG_ROWS; i += PER_BATCH) {
      std::string batch;
      for (int k = i; k < i + PER_BATCH; ++k)
        batch += "insert big_rows values (" + std::to_string(k) + ", 'big row text')\n";
      mustRun(*c, batch);
    }
    mustRun(*c, "commit tran");
    local.exec("CREATE TABLE big_rows (k INTEGER, v TEXT)");
    local.exec("BEGIN");
    for (int k = 0; k < BIG_ROWS; ++k)
      local.exec("INSERT INTO big_rows VALUES (" + std::to_string(k) + ", 'big row text')");
    local.exec("COMMIT");
    long long serverSum = 0, localSum = 0;
    s = seconds([&] { serverSum = readAll(*c, "select k, v from big_rows"); });
    l = seconds([&] { localSum = local.readAll("SELECT k, v FROM big_rows"); });
    if (serverSum != localSum) throw std::runtime_error("the large results differ");
    report(log, "(d) 100,000-row select, rows", BIG_ROWS, s, l, "rows/s");
    TdsClient::Login large = login;
    large.packetSize = 8192;
    auto lc = TdsClient::connect(large);
    s = seconds([&] { serverSum = readAll(*lc, "select k, v from big_rows"); });
    report(log, "(d) the same, 8192-byte packets", BIG_ROWS, s, l, "rows/s");
    logins(log, login);
    engineAlone(log, dir.file("engine"));
    std::thread pinned([&] {
      try {
        oneCpu(log, options);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ++failures;
      }
    });
    pinned.join();
    return failures.load() == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbserver_bench: %s\n", e.what());
    return 1;
  }
}
