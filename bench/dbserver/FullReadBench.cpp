// A full read of 100,000 rows through the system's own connection library
// (SybaseConnection over DB-Library, with the login settings it sends) from the stand-in
// server on loopback, next to the same table read from a private PostgreSQL server
// through libpq on loopback. Rounds are interleaved; each figure is the median of the
// rounds, and the ratio the median of the per-round ratios. Progress goes to standard
// error; the one result line to standard output.
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "SybaseConnection.h"
#include "SybaseResultSet.h"
#include "TempDir.h"

namespace {

constexpr int ROWS = 100000;
constexpr int ROUNDS = 7;
// Has to divide ROWS, because both fill loops in main step by it and fillBatch writes this many
// rows per call: 100,000 rows make 1,000 batches here.
constexpr int PER_BATCH = 100;
const char* const PG_BIN = "/usr/lib/postgresql/15/bin";

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's figures keep their round order. The vector must not be
// empty, since the element at size / 2 is read without a check; for seven rounds that is index 3,
// the true middle.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a program to its end; throws when it fails. As root, runs it as `user`
// (PostgreSQL's server refuses to run as root).
void run(const std::vector<std::string>& argv, const std::string& user) {
  std::vector<std::string> full = argv;
  if (geteuid() == 0) full.insert(full.begin(), {"/usr/sbin/runuser", "-u", user, "--"});
  std::string output;
  int status = testsupport::runProgram(full, "", &output, 120000);
  if (status != 0)
    throw std::runtime_error("failed (" + std::to_string(status) + "): " + argv[0] + ": " + output);
}

// A loopback port nobody listens on now.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the kernel choose a free one at bind; getsockname then puts the
  // chosen port into a.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  close(fd);
  return ntohs(a.sin_port);
}

// A private PostgreSQL cluster on a loopback port, removed at the end.
class PgServer {
 public:
  // When this returns, the server accepts connections, as pg_ctl start runs with -w and waits for
  // that. As root, the directory goes to the postgres user first, because initdb then runs as that
  // user and must create the data directory inside it.
  explicit PgServer(const std::string& dir, int port) : dir_(dir), port_(port) {
    if (geteuid() == 0) {
      struct passwd* pw = getpwnam("postgres");
      if (!pw) throw std::runtime_error("no postgres user");
      user_ = "postgres";
      if (chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown");
    }
    run({std::string(PG_BIN) + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "bench",
         "--no-sync"},
        user_);
    run({std::string(PG_BIN) + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/pg.log", "-w", "-o",
         "-c listen_addresses=127.0.0.1 -c unix_socket_directories='' -c fsync=off -p " +
             std::to_string(port_),
         "start"},
        user_);
  }
  // Catches what run throws, since an exception leaving a destructor ends the process. An
  // immediate stop skips the shutdown checkpoint, and the data is thrown away anyway.
  ~PgServer() {
    try {
      run({std::string(PG_BIN) + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
          user_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stopping PostgreSQL: %s\n", e.what());
    }
  }
  std::string conninfo() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=bench dbname=postgres";
  }

 private:
  // user_ stays empty when the process is not root, in which case run does not use it.
  std::string dir_, user_ = "";
  int port_;
};

class PgConnection {
 public:
  explicit PgConnection(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
  }
  ~PgConnection() { PQfinish(c_); }
  void exec(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error(PQerrorMessage(c_));
  }
  // Each row's values, as a client reads them.
  long long readAll(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      PQclear(r);
      throw std::runtime_error(PQerrorMessage(c_));
    }
    // For the rows main inserts, the keys add up to 4,999,950,000 and the 12 characters of each
    // text to 1,200,000, so the sum is 5,001,150,000 and needs more than 32 bits.
    long long sum = 0;
    for (int i = 0, n = PQntuples(r); i < n; ++i)
      sum += std::atoll(PQgetvalue(r, i, 0)) + PQgetlength(r, i, 1);
    PQclear(r);
    return sum;
  }

 private:
  PGconn* c_;
};

// Forms the same sum as PgConnection::readAll, key plus text length, so that main can compare the
// two. Columns count from 1 here and from 0 in libpq.
long long readAll(SybaseConnection& c, const std::string& sql) {
  SybaseResultSet rs = c.execute(sql);
  if (!rs.commandSucceeded()) throw std::runtime_error("failed: " + sql);
  long long sum = 0;
  while (rs.hasResultSet())
    while (rs.next()) sum += rs.getLongValue(1) + rs.getDataLength(2);
  return sum;
}

void mustRun(SybaseConnection& c, const std::string& sql) {
  SybaseResultSet rs = c.execute(sql);
  if (!rs.commandSucceeded()) throw std::runtime_error("failed: " + sql);
}

// The verb must end with the opening parenthesis. From 200, the batch runs from a statement for
// key 200 to one for key 299, each on a line of its own.
std::string fillBatch(int from, const char* verb) {
  std::string batch;
  for (int k = from; k < from + PER_BATCH; ++k)
    batch += std::string(verb) + std::to_string(k) + ", 'big row text');\n";
  return batch;
}

}  // namespace

int main() {
  try {
    testsupport::DbServer::Options options;
    options.schemaFiles = {};
    options.testHooks = false;
    testsupport::DbServer server(options);
    SybaseConnection syb;
    if (!syb.connect(server.serverName(), server.user(), server.password()))
      throw std::runtime_error("cannot connect to dbserver");
    mustRun(syb, "create table big_rows (k int not null, v varchar(20) not null)");
    mustRun(syb, "begin tran");
    for (int i = 0; i < ROWS; i += PER_BATCH)
      mustRun(syb, fillBatch(i, "insert big_rows values ("));
    mustRun(syb, "commit tran");

    // Locals are destroyed in reverse order, so the connection closes first, then the server
    // stops, and the directory goes last; keep these three declarations in this order.
    testsupport::TempDir pgDir("fullread-pg");
    PgServer pg(pgDir.path(), freePort());
    PgConnection pq(pg.conninfo());
    pq.exec("create table big_rows (k int not null, v varchar(20) not null)");
    pq.exec("begin");
    for (int i = 0; i < ROWS; i += PER_BATCH)
      pq.exec(fillBatch(i, "insert into big_rows values ("));
    pq.exec("commit");

    std::vector<double> project, anchor, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
      long long a = 0, b = 0;
      double s = seconds([&] { a = readAll(syb, "select k, v from big_rows"); });
      double p = seconds([&] { b = pq.readAll("select k, v from big_rows"); });
      // A lost row or a single wrong key would change one of the sums, and the run then ends
      // without a result line.
      if (a != b)
        throw std::runtime_error("the two servers' rows differ: " + std::to_string(a) + " " +
                                 std::to_string(b));
      project.push_back(ROWS / s);
      anchor.push_back(ROWS / p);
      // Seconds are inverse to rows per second, so p / s is the project's rate over PostgreSQL's:
      // 0.10 s against 0.09 s gives 0.9, and above 1 the project is faster.
      ratios.push_back(p / s);
      std::fprintf(stderr, "round %d: dbserver %.0f rows/s, PostgreSQL %.0f rows/s\n", round,
                   ROWS / s, ROWS / p);
    }
    std::printf(
        "dbserver full read, 100,000 rows: project %.0f rows/s, PostgreSQL 15 libpq %.0f rows/s,"
        " ratio %.2f (goal \u2265 0.9)\n",
        median(project), median(anchor), median(ratios));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbserver_fullread_bench: %s\n", e.what());
    return 1;
  }
}
