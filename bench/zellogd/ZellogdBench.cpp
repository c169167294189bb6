// zellogd's filing rate: 10,000 messages written into its FIFO by one writer, rows per
// second reached in dbserver, against the same insert statements sent by a plain
// loop on one connection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "DbServer.h"
#include "LogUpdate.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

const int MESSAGES = 10000;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t rows(testsupport::DbServer& db) {
  const auto result = db.query("select count(*) from logdb..recent_message");
  return result.empty() ? 0 : std::stoul(result.front());
}

}  // namespace

int main() {
  testsupport::DbServer::Options options;
  options.schemaFiles = {std::string(LOGDB_SCHEMA_DIR) + "/logdb.sql"};
  options.database = "logdb";
  testsupport::DbServer db(options);
  testsupport::TempDir dir("zellogd-bench");
  const std::string fifo = dir.file("fifo");
  ::mkfifo(fifo.c_str(), 0600);

  testsupport::ChildProcess::Options childOptions;
  childOptions.stdinText = db.password() + "\n";
  childOptions.outputPath = dir.file("zellogd.out");
  testsupport::ChildProcess daemon(
      {ZELLOGD_BIN, "-server", db.serverName(), "-user", db.user(), "-password", "-", "-db",
       "logdb", "-msgfifo", fifo, "-syslogCommand", "true"},
      childOptions);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the worker connects

  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (int i = 0; i < MESSAGES; ++i) {
      const std::string line =
          "19/12/2026 08:00:05 [Error] ws1 bench lab message number " + std::to_string(i) + "\n";
      if (::write(fd, line.data(), line.size()) < 0) break;
    }
    ::close(fd);
  });
  testsupport::waitFor([&] { return rows(db) >= static_cast<size_t>(MESSAGES); },
                       std::chrono::seconds(300));
  const double daemonSeconds = seconds(start);
  writer.join();
  daemon.stop(2000);
  const double daemonRate = rows(db) / daemonSeconds;

  db.query("delete from logdb..recent_message");
  LogUpdate loop;
  loop.connect(db.serverName().c_str(), db.user().c_str(), db.password().c_str(), "logdb");
  loop.openTable("recent_message");
  TimeStamp when;
  const auto loopStart = std::chrono::steady_clock::now();
  for (int i = 0; i < MESSAGES; ++i)
    loop.execSqlInsert(&when, "ws1", "bench", "lab", 3, "Error",
                       ("message number " + std::to_string(i)).c_str());
  const double loopRate = MESSAGES / seconds(loopStart);

  std::printf("zellogd: %d messages filed in %.1f s, %.0f rows/s\n", MESSAGES, daemonSeconds,
              daemonRate);
  std::printf("plain insert loop on one connection: %.0f rows/s\n", loopRate);
  std::printf("ratio zellogd / loop: %.3f\n", daemonRate / loopRate);
  return 0;
}
