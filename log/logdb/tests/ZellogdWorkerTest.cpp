// zellogd as operators run it: a child process on a real FIFO and the stand-in
// database, its worker replaced when it dies and gone when the daemon ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "RsyslogToFifo.h"
#include "LogDbSuite.h"
#include "Files.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

using std::chrono::seconds;

class ZellogdWorkerTest : public LogDbSuite {
 protected:
  void SetUp() override {
    LogDbSuite::SetUp();
    fifo_ = dir_.file("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo_.c_str(), 0600));
  }
  void TearDown() override {
    if (daemon_) daemon_->stop(2000);
  }

  // The daemon with the password on standard input; its logger command counts starts.
  void start(const std::string& syslogCommand = "", bool waitForConnection = true) {
    const std::string command =
        syslogCommand.empty() ? "echo started >> " + dir_.file("starts") : syslogCommand;
    testsupport::ChildProcess::Options options;
    options.stdinText = db_->password() + "\n";
    options.outputPath = dir_.file("zellogd.out");
    daemon_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{ZELLOGD_BIN, "-server", db_->serverName(), "-user", db_->user(),
                                 "-password", "-", "-db", "logdb", "-msgfifo", fifo_,
                                 "-syslogCommand", command, "-verbose", "1"},
        options);
    if (!waitForConnection) return;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return output().find("connection established") != std::string::npos; }, seconds(10)))
        << output();
  }
  std::string output() {
    try {
      return testsupport::readFile(dir_.file("zellogd.out"));
    } catch (...) {
      return "";
    }
  }
  void send(const std::string& lines) {
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(lines.size()), ::write(fd, lines.data(), lines.size()));
    ::close(fd);
  }
  // The daemon's live children (a worker that has ended is reaped by its wait).
  std::string children() {
    const std::string pid = std::to_string(daemon_->pid());
    try {
      return testsupport::readFile("/proc/" + pid + "/task/" + pid + "/children");
    } catch (...) {
      return "";
    }
  }
  size_t rows() { return db_->query("select priorid from logdb..recent_message").size(); }
  int workerPid() {
    static const std::regex started("child process id: ([0-9]+)\\.");
    const std::string text = output();
    int pid = -1;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), started);
         it != std::sregex_iterator(); ++it)
      pid = std::stoi((*it)[1]);
    return pid;
  }

  testsupport::TempDir dir_{"zellogd"};
  std::string fifo_;
  std::unique_ptr<testsupport::ChildProcess> daemon_;
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The most memory the process has held (its VmHWM), in KiB.
long peakKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  long kib = -1;
  while (status >> name)
    if (name == "VmHWM:" && status >> kib) break;
  return kib;
}

std::string line(const char* priority, const std::string& text) {
  return std::string("19/12/2026 08:00:05 [") + priority + "] ws1 comp lab " + text + "\n";
}

TEST_F(ZellogdWorkerTest, RowsForTheFiledPrioritiesOnly) {
  start();
  std::string lines;
  for (const char* p : {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info",
                        "Debug", "Heartbeat"})
    lines += line(p, std::string("it's ") + p);
  lines += "not a message line\n";
  send(lines);
  ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 7; }, seconds(10))) << output();
  EXPECT_EQ((std::vector<std::string>{"0\tEmergency\tit's Emergency", "1\tAlert\tit's Alert",
                                      "2\tCritical\tit's Critical", "3\tError\tit's Error",
                                      "4\tWarning\tit's Warning", "8\tHeartbeat\tit's Heartbeat",
                                      "9\tUnknown\tnot a message line"}),
            db_->query("select priorid, priorstr, logmsg from logdb..recent_message order by "
                       "priorid"));
  EXPECT_EQ(std::string::npos, output().find("it's Info")) << "not even printed";
}

TEST_F(ZellogdWorkerTest, ADeadWorkerIsReplacedAndRestartsTheLogger) {
  start();
  const int first = workerPid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(0, ::kill(first, SIGKILL));
  ASSERT_TRUE(testsupport::waitFor([&] { return workerPid() != first; }, seconds(10))) << output();
  // The parent started the logger once, each worker once more.
  EXPECT_EQ("started\nstarted\nstarted\n", testsupport::readFile(dir_.file("starts")));
  send(line("Error", "after the restart"));
  EXPECT_TRUE(testsupport::waitFor([&] { return rows() == 1; }, seconds(10))) << output();
}

TEST_F(ZellogdWorkerTest, ADroppedLinkIsReconnectedInsteadOfDiscardingEveryMessage) {
  start();
  // A first row shows the table open: the next statement after the drop is an insert.
  send(line("Error", "before the drop"));
  ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 1; }, seconds(10))) << output();
  for (const std::string& spid :
       db_->query("select spid from master..sysprocesses where program_name = 'SybaseConnection'"))
    db_->dropSession(std::stoi(spid));
  // Two, so that a batch meets the dead link.
  send(line("Error", "lost with the link") + line("Error", "lost too"));
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        return output().find("message insertion failed - message discarded.") != std::string::npos;
      },
      seconds(10)))
      << output();
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        const std::string text = output();
        return text.find("connection established") != text.rfind("connection established");
      },
      seconds(10)))
      << output();
  EXPECT_EQ(2, count(output(), "Message Read: ")) << "each lost message is reported";
  send(line("Error", "after the reconnection"));
  ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 2; }, seconds(10))) << output();
  EXPECT_EQ((std::vector<std::string>{"after the reconnection", "before the drop"}),
            db_->query("select logmsg from logdb..recent_message order by logmsg"));
}

TEST_F(ZellogdWorkerTest, ABadRowFailsItsBatchButLosesNoOtherRow) {
  start();
  // Refused in the batch and again when written alone (a pattern is also met by the
  // call that sets the next one).
  db_->failNext("the bad", 2601, 14);
  db_->failNext("bad one", 2601, 14);
  send(line("Error", "first") + line("Info", "not filed") + line("Error", "the bad one") +
       line("Warning", "last"));
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return output().find("Message Read: ") != std::string::npos; }, seconds(10)))
      << output();
  // The rows after the bad one are written after its report.
  testsupport::waitFor([&] { return rows() == 2; }, seconds(10));
  EXPECT_EQ((std::vector<std::string>{"first", "last"}),
            db_->query("select logmsg from logdb..recent_message order by logmsg"));
  const std::string out = output();
  EXPECT_EQ(1, count(out, "ERROR with last insert. ")) << out;
  EXPECT_EQ(1, count(out, "error: message insertion failed - message discarded.")) << out;
  EXPECT_NE(std::string::npos, out.find("Message Read: 19/12/2026 08:00:05 [Error] ws1 comp lab "
                                        "the bad one"))
      << out;
  bool rolledBack = false;
  for (const auto& entry : db_->journal())
    rolledBack |= entry.kind == "batch" && entry.text == "rollback transaction";
  EXPECT_TRUE(rolledBack) << "the batch was tried in one transaction first";
}

// 8 MB without a line end: a line is held to 64 KiB, the rest dropped with one
// warning, and the worker does not grow by what was sent.
TEST_F(ZellogdWorkerTest, ALineWithoutItsEndIsCutAndTheWorkerStaysSmall) {
  start();
  const int worker = workerPid();
  ASSERT_GT(worker, 0);
  const long before = peakKiB(worker);
  std::thread writer([&] {
    const int fd = ::open(fifo_.c_str(), O_WRONLY);
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 8 && fd >= 0; ++i)
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    const std::string rest = "\n" + line("Error", "after the long line");
    if (fd >= 0 && ::write(fd, rest.data(), rest.size()) > 0) ::close(fd);
  });
  writer.join();
  ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 2; }, seconds(20))) << output();
  EXPECT_EQ(
      (std::vector<std::string>{"Error\tafter the long line", "Unknown\t" + std::string(160, 'x')}),
      db_->query("select priorstr, logmsg from logdb..recent_message order by priorstr"));
  EXPECT_EQ(1, count(output(), "warning: a line of more than 65536 bytes")) << output();
  EXPECT_LT(peakKiB(worker) - before, 4 * 1024) << "KiB grown";
}

// The logger command takes the FIFO away, so the worker fails to open it and ends
// with status 6 through its real exit path.
TEST_F(ZellogdWorkerTest, AWorkerThatCannotOpenTheFifoEnds) {
  start("rm -f " + fifo_, false);
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return output().find("error: failed to open " + fifo_) != std::string::npos; },
      seconds(10)))
      << output();
  EXPECT_TRUE(testsupport::waitFor([&] { return children().empty(); }, seconds(3)))
      << "worker still running: " << children();
}

TEST_F(ZellogdWorkerTest, NoWorkerOutlivesTheDaemon) {
  start();
  const int worker = workerPid();
  ASSERT_GT(worker, 0);
  ASSERT_EQ(0, ::kill(daemon_->pid(), SIGKILL));
  daemon_->wait(5000);
  daemon_.reset();
  EXPECT_TRUE(testsupport::waitFor([&] { return ::kill(worker, 0) != 0; }, seconds(5)));
}

// The whole road: zelmsg to a real system logger, the logger into the FIFO, the
// daemon into the table.
TEST_F(ZellogdWorkerTest, AMessageFromZelmsgThroughRsyslogBecomesARow) {
  if (!testsupport::RsyslogToFifo::available()) GTEST_SKIP() << "rsyslogd is not installed";
  testsupport::RsyslogToFifo logger(dir_.path(), fifo_);
  start(logger.command());
  ASSERT_TRUE(logger.waitUntilListening());
  ::setenv("ZELLOG_SYSLOG_SOCKET", logger.socket().c_str(), 1);
  std::string out;
  ASSERT_EQ(
      0, testsupport::runProgram({ZELMSG_BIN, "-host", "ws7", "-component", "tarvex", "-label",
                                  "main", "-priority", "Error", "-msg", "staging", "area", "full"},
                                 "", &out));
  ::unsetenv("ZELLOG_SYSLOG_SOCKET");
  ASSERT_TRUE(testsupport::waitFor([&] { return rows() == 1; }, seconds(10))) << output();
  EXPECT_EQ(std::vector<std::string>{"ws7\ttarvex\tmain\t3\tError\tstaging area full"},
            db_->query("select wsid, compid, labelid, priorid, priorstr, logmsg from "
                       "logdb..recent_message"));
}

// The logger gives up on a full pipe and drops what follows: a burst arriving while the
// worker rests or writes must still find room.
TEST_F(ZellogdWorkerTest, EveryMessageOfABurstThroughRsyslogIsFiled) {
  if (!testsupport::RsyslogToFifo::available()) GTEST_SKIP() << "rsyslogd is not installed";
  for (const int burst : {2000, 30000}) {
    SCOPED_TRACE(burst);
    LogDbSuite::SetUp();
    // A logger of its own per round: the last one may still be going away.
    const std::string round = dir_.file("round" + std::to_string(burst));
    ASSERT_EQ(0, ::mkdir(round.c_str(), 0700));
    testsupport::RsyslogToFifo logger(round, fifo_);
    start(logger.command());
    ASSERT_TRUE(logger.waitUntilListening());
    ASSERT_EQ(burst, logger.send("19/12/2026 08:00:05 [Error] ws1 burst lab message ", burst));
    EXPECT_TRUE(
        testsupport::waitFor([&] { return rows() == static_cast<size_t>(burst); }, seconds(30)))
        << rows() << " rows";
    daemon_->stop(2000);
    daemon_.reset();
  }
}

}  // namespace
