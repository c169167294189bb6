// zellogd's filing rate: 10,000 messages written into its FIFO, from the first byte
// written to the last row seen in dbserver, against its own insert statements sent
// one by one by a plain DB-Library loop. Rounds interleaved, medians compared. Then a
// burst through a real rsyslogd (its default pipe action) into a fresh daemon.
// The result lines go to the screen; everything else to zellogd_bench.log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// clang-format off
#include <sybfront.h>
#include <sybdb.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "LogUpdate.h"
#include "RsyslogToFifo.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "ZELMessage.h"
#include "ZellogdWorker.h"

namespace {

// Times two ways of getting the same 10,000 messages into recent_message, then counts how much of
// a syslog burst arrives there. main creates one database server and one FIFO, which both phases
// use in turn. Each phase starts its own daemon and stops it before returning, so the two daemons
// do not share the FIFO. Progress is seen only through the row count of the whole table, which is
// why the table has to be emptied before each measurement.
const int MESSAGES = 10000;
const int ROUNDS = 5;
const int BURST = 30000;

using Clock = std::chrono::steady_clock;

// Counts the whole table, so callers delete the old rows first. An empty answer counts as 0, which
// a polling caller takes as "not there yet".
size_t rows(testsupport::DbServer& db) {
  const auto result = db.query("select count(*) from logdb..recent_message");
  return result.empty() ? 0 : std::stoul(result.front());
}

// The newline ends one message in the FIFO's byte stream; daemonInserts takes it off again before
// parsing.
std::string messageLine(int i) {
  return "19/12/2026 08:00:05 [Error] ws1 bench lab message number " + std::to_string(i) + "\n";
}

// The daemon's own statements for the bench's messages.
std::vector<std::string> daemonInserts(testsupport::DbServer& db) {
  LogUpdate writer;
  writer.connect(db.serverName().c_str(), db.user().c_str(), db.password().c_str(), "logdb");
  writer.openTable("recent_message");
  std::vector<std::string> inserts;
  for (int i = 0; i < MESSAGES; ++i) {
    std::string text = messageLine(i);
    text.pop_back();
    std::unique_ptr<ZELMessage> m(ZELMessage::fromLine(text.c_str()));
    // zellogdWriteRow passes the row's values to the lambda, which builds the statement's text
    // instead of sending it. The SQL is therefore ready before the plain loop's clock starts.
    inserts.push_back(
        zellogdWriteRow(*m, [&](auto... row) { return writer.insertStatement(row...); }));
  }
  return inserts;
}

// INT_CANCEL makes the DB-Library call that failed return FAIL to its caller; INT_EXIT would end
// the benchmark.
int logError(DBPROCESS*, int severity, int dberr, int, char* text, char*) {
  std::fprintf(stderr, "db-library error %d (severity %d): %s\n", dberr, severity,
               text != nullptr ? text : "");
  return INT_CANCEL;
}

int logMessage(DBPROCESS*, DBINT msgno, int, int severity, char* text, char*, char*, int) {
  if (severity > 0)
    std::fprintf(stderr, "server message %d (severity %d): %s\n", static_cast<int>(msgno), severity,
                 text != nullptr ? text : "");
  return 0;
}

// The anchor: one statement per command, each result read, on one connection.
double plainLoopRate(testsupport::DbServer& db, const std::vector<std::string>& inserts) {
  LOGINREC* login = dblogin();
  DBSETLUSER(login, db.user().c_str());
  DBSETLPWD(login, db.password().c_str());
  DBSETLAPP(login, "plainloop");
  DBPROCESS* process = dbopen(login, db.serverName().c_str());
  // dbopen is done with the login record, and freeing it before the null check covers the failed
  // connection too.
  dbloginfree(login);
  if (process == nullptr) return 0;
  // Started after the login, so that the rate covers the statements and not the connection.
  const auto start = Clock::now();
  for (const std::string& sql : inserts) {
    dbcmd(process, sql.c_str());
    if (dbsqlexec(process) == FAIL) continue;
    // The results of one command have to be read to their end before the connection takes the next
    // one.
    while (dbresults(process) != NO_MORE_RESULTS) {
      while (dbnextrow(process) != NO_MORE_ROWS) {
      }
    }
  }
  const double rate = inserts.size() / bench::secondsSince(start);
  dbclose(process);
  return rate;
}

// The project: the messages written into the FIFO, timed until the last row is there.
double daemonRate(testsupport::DbServer& db, const std::string& fifo) {
  const auto start = Clock::now();
  // Opening a FIFO for writing blocks until it has a reader, and writing blocks while the pipe is
  // full. A thread of its own takes those waits, so that this one can poll the table meanwhile.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    std::string lines;
    for (int i = 0; i < MESSAGES; ++i) lines += messageLine(i);
    // write may accept only part of the text, so the loop goes on from the first byte not yet
    // taken. A failed open skips the loop.
    for (size_t at = 0; fd >= 0 && at < lines.size();) {
      const ssize_t n = ::write(fd, lines.data() + at, lines.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  const bool filed = testsupport::waitFor([&] { return rows(db) >= static_cast<size_t>(MESSAGES); },
                                          std::chrono::seconds(120));
  // Taken before the join and the query below, so that neither adds to the time.
  const double seconds = bench::secondsSince(start);
  writer.join();
  if (!filed) std::fprintf(stderr, "zellogd filed only %zu rows\n", rows(db));
  // 10,000 messages in 4 seconds give 2500 rows/s. A round that runs into the 120 second limit
  // counts as 0 in the median.
  return filed ? MESSAGES / seconds : 0;
}

std::unique_ptr<testsupport::ChildProcess> startDaemon(testsupport::DbServer& db,
                                                       const std::string& fifo,
                                                       const std::string& syslogCommand,
                                                       const std::string& output) {
  testsupport::ChildProcess::Options options;
  // The "-" after -password goes with this line: the password travels over standard input and does
  // not show in the argument list.
  options.stdinText = db.password() + "\n";
  options.outputPath = output;
  auto daemon = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{ZELLOGD_BIN, "-server", db.serverName(), "-user", db.user(),
                               "-password", "-", "-db", "logdb", "-msgfifo", fifo, "-syslogCommand",
                               syslogCommand, "-verbose", "1"},
      options);
  // Waits for the daemon's own report of its connection, so that its start-up stays out of the
  // first round's time. The file is opened afresh and read from the top at each poll, and one that
  // does not exist yet just means another try.
  testsupport::waitFor(
      [&] {
        FILE* in = std::fopen(output.c_str(), "r");
        if (in == nullptr) return false;
        char line[512];
        bool connected = false;
        while (!connected && std::fgets(line, sizeof line, in) != nullptr)
          connected = std::string(line).find("connection established") != std::string::npos;
        std::fclose(in);
        return connected;
      },
      std::chrono::seconds(10));
  return daemon;
}

void rateRounds(const bench::BenchLog& log, testsupport::DbServer& db, const std::string& fifo) {
  const std::vector<std::string> inserts = daemonInserts(db);
  // After the writer's connection, which installs its own.
  dberrhandle(logError);
  dbmsghandle(logMessage);
  // One daemon serves all the rounds, so only the first could feel its start.
  auto daemon = startDaemon(db, fifo, "true", "zellogd_bench.daemon.log");
  std::vector<double> project, anchor;
  for (int round = 0; round < ROUNDS; ++round) {
    db.query("delete from logdb..recent_message");
    project.push_back(daemonRate(db, fifo));
    db.query("delete from logdb..recent_message");
    anchor.push_back(plainLoopRate(db, inserts));
    std::fprintf(stderr, "round %d: zellogd %.0f rows/s, plain loop %.0f rows/s\n", round + 1,
                 project.back(), anchor.back());
  }
  daemon->stop(2000);
  // Medians of 4000 and 5000 rows/s would print a ratio of 0.80, which just meets the goal.
  log.result(bench::resultLine("zellogd, 10,000 messages", bench::median(project),
                               "plain DB-Library loop", bench::median(anchor), "rows/s", 0.8));
}

void burst(const bench::BenchLog& log, testsupport::DbServer& db, const std::string& dir,
           const std::string& fifo) {
  const std::string operation = "rsyslog \u2192 zellogd burst, messages filed of those sent";
  if (!testsupport::RsyslogToFifo::available()) {
    log.result(operation + ": skipped: rsyslogd is not installed");
    return;
  }
  db.query("delete from logdb..recent_message");
  // Created before the daemon, which needs the logger's command among its arguments.
  testsupport::RsyslogToFifo logger(dir, fifo);
  auto daemon = startDaemon(db, fifo, logger.command(), "zellogd_bench.burst.log");
  if (!logger.waitUntilListening()) std::fprintf(stderr, "rsyslogd did not start\n");
  const int sent = logger.send("19/12/2026 08:00:05 [Error] ws1 burst lab message ", BURST);
  // Filed once the count stops growing for two seconds.
  size_t filed = 0, last = 0;
  auto quietSince = Clock::now();
  // Ends at once when everything sent is filed. With 29,700 of 30,000 filed it ends after the
  // quiet time, and the ratio is 0.99.
  while (filed < static_cast<size_t>(sent) && bench::secondsSince(quietSince) < 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    filed = rows(db);
    // Any change restarts the two seconds, so a slow but steady daemon is waited for however long
    // it takes.
    if (filed != last) quietSince = Clock::now();
    last = filed;
  }
  daemon->stop(2000);
  // Every message filed is a ratio of 1.
  log.result(bench::resultLine(operation, static_cast<double>(filed), "sent", sent, "messages", 1));
}

}  // namespace

int main() {
  // Comes first, so that what the server and the daemons print already goes to the log.
  const bench::BenchLog log("zellogd_bench");
  // DB-Library has to be initialised before any other of its calls.
  dbinit();
  testsupport::DbServer::Options options;
  options.schemaFiles = {std::string(LOGDB_SCHEMA_DIR) + "/logdb.sql"};
  options.database = "logdb";
  options.testHooks = false;
  testsupport::DbServer db(options);
  testsupport::TempDir dir("zellogd-bench");
  const std::string fifo = dir.file("fifo");
  ::mkfifo(fifo.c_str(), 0600);
  rateRounds(log, db, fifo);
  burst(log, db, dir.path(), fifo);
  return 0;
}
