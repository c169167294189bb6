// Requests per second through muToFcAgent (small files, 1 s poll) against the same
// copies made by a plain loop of archive-server client calls, and the agent's rate
// with 10,000 requests queued against its rate with 1,000: interleaved rounds, medians.
#include <ace/Log_Msg.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "BenchReport.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "KesmoClient.h"
#include "KesmoServerProcess.h"
#include "TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The ratio is taken at 1,000 requests; the flatness compares 1,000 with 10,000.
const int FILES = 1000;
const int MANY_FILES = 10000;
const int ROUNDS = 5;

std::string fileId(int i) {
  char id[16];
  std::snprintf(id, sizeof(id), "B%05d", i);
  return id;
}

size_t countFiles(const std::string& dir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) ++n;
  }
  return n;
}

// Requests per second of a plain loop of archive-server client calls.
double plainLoop(const KesmoServerProcess& kesmo, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  KesmoClient client;
  client.setServerList("BENCH", kesmo.address());
  const auto start = Clock::now();
  for (int i = 0; i < FILES; ++i) {
    const KesmoStatus status = client.retrieve("BENCH", fileId(i), 0, "", 300, dir);
    if (status.status() != 0)
      std::fprintf(stderr, "retrieve %s failed: %s\n", fileId(i).c_str(), status.message().c_str());
  }
  return FILES / std::chrono::duration<double>(Clock::now() - start).count();
}

// Requests per second of the agent from its first delivered file to its last: the
// cost per request, without the wait for the queue's next poll.
double agentRun(testsupport::DbServer& db, const KesmoServerProcess& kesmo,
                const testsupport::TempDir& work, int threads, int files) {
  const std::string name = "agent" + std::to_string(threads) + "-" + std::to_string(files);
  const std::string target = work.file(name + "-target");
  const std::string reports = work.file(name + "-reports");
  fs::remove_all(target);
  fs::create_directories(target);
  fs::create_directories(reports);
  IniSections ini = agentIni(db, kesmo.address(), target, reports, "1");
  ini[1].second = {{"Control", "OSTREAM"},
                   {"File", work.file(name + ".log")},
                   {"Priority", "~DEBUG|INFO|WARNING|ERROR|CRITICAL"}};
  ini[5].second = {{"RepQMonPollTime", "1"},
                   {"NoOfKESTToLocalTasks", std::to_string(threads)},
                   {"KESTToLocalTargetDir", target},
                   {"KESTToLocalUniqueName", "0"}};
  writeIni(work.file(name + ".ini"), ini);
  testsupport::ChildProcess::Options options;
  options.outputPath = work.file(name + ".out");
  testsupport::ChildProcess agent({MU_TO_FC_AGENT_BIN, "--cfg", work.file(name + ".ini")}, options);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // started and polling

  for (int from = 0; from < files; from += 1000) {
    std::string batch;
    for (int i = from; i < std::min(files, from + 1000); ++i) {
      batch += std::string("insert into ") + QUEUE_TABLE + " (file_id, status_id) values ('" +
               fileId(i) + "', 0)\n";
    }
    db.query(batch);
  }
  waitFor([&] { return countFiles(target) > 0; }, std::chrono::seconds(60));
  const auto first = Clock::now();
  // A listing of the growing directory at every check would hold back the agent's
  // renames into it: look for the files one by one instead.
  int next = 0;
  const bool done = waitFor(
      [&] {
        std::error_code ec;
        while (next < files && fs::exists(target + "/" + fileId(next) + ".fits", ec)) ++next;
        return next == files;
      },
      std::chrono::seconds(600));
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  ::kill(agent.pid(), SIGTERM);
  agent.wait(10000);
  if (!done)
    std::fprintf(stderr, "agent with %d threads delivered only %d of %d files in order\n", threads,
                 next, files);
  db.query(std::string("delete from ") + QUEUE_TABLE);
  fs::remove_all(target);
  return (files - 1) / seconds;
}

}  // namespace

int main() {
  const bench::BenchLog log("repAgent_bench");
  // The plain loop logs as the agent is configured to: no DEBUG lines.
  ACE_LOG_MSG->priority_mask(
      LM_INFO | LM_NOTICE | LM_WARNING | LM_ERROR | LM_CRITICAL | LM_ALERT | LM_EMERGENCY,
      ACE_Log_Msg::PROCESS);
  testsupport::TempDir work("agent-bench");
  testsupport::DbServer db;
  KesmoServerProcess kesmo;
  const std::string content(2048, 'b');
  for (int i = 0; i < MANY_FILES; ++i)
    kesmo.addFile("KEST01", fileId(i), 1, fileId(i) + ".fits", content);

  std::vector<double> plain, four, one, oneMany;
  for (int round = 0; round < ROUNDS; ++round) {
    plain.push_back(plainLoop(kesmo, work.file("plain")));
    four.push_back(agentRun(db, kesmo, work, 4, FILES));
    one.push_back(agentRun(db, kesmo, work, 1, FILES));
    oneMany.push_back(agentRun(db, kesmo, work, 1, MANY_FILES));
    std::fprintf(stderr,
                 "round %d (requests/s): plain loop %.1f, 4 threads %.1f, 1 thread %.1f at %d "
                 "and %.1f at %d queued\n",
                 round + 1, plain.back(), four.back(), one.back(), FILES, oneMany.back(),
                 MANY_FILES);
  }
  log.result(bench::resultLine("replication agent, 4 threads, 1,000 x 2 KB", bench::median(four),
                               "plain KesmoClient::retrieve loop", bench::median(plain),
                               "requests/s", 0.8));
  log.result(bench::resultLine("replication agent flatness, 1 thread, 10,000 against 1,000 queued",
                               bench::median(oneMany), "at 1,000", bench::median(one), "requests/s",
                               0.8));
  return 0;
}
