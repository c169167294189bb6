// Requests per second through muToFcAgent (1,000 small files, 1 s poll) against the
// same copies made by a plain loop of archive-server client calls, in one run.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "KesmoClient.h"
#include "KesmoServerProcess.h"
#include "TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int FILES = 1000;

std::string fileId(int i) {
  char id[16];
  std::snprintf(id, sizeof(id), "B%04d", i);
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

double plainLoop(const KesmoServerProcess& kesmo, const std::string& dir) {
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

struct AgentTimes {
  double total;       // from the insertion of the requests to the last file
  double afterFirst;  // from the first file to the last
};

AgentTimes agentRun(testsupport::DbServer& db, const KesmoServerProcess& kesmo,
                    const testsupport::TempDir& work, int threads) {
  const std::string name = "agent" + std::to_string(threads);
  const std::string target = work.file(name + "-target");
  const std::string reports = work.file(name + "-reports");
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

  std::string batch;
  for (int i = 0; i < FILES; ++i) {
    batch += std::string("insert into ") + QUEUE_TABLE + " (file_id, status_id) values ('" +
             fileId(i) + "', 0)\n";
  }
  db.query(batch);
  const auto start = Clock::now();
  waitFor([&] { return countFiles(target) > 0; }, std::chrono::seconds(60));
  const auto first = Clock::now();
  const bool done = waitFor([&] { return countFiles(target) >= static_cast<size_t>(FILES); },
                            std::chrono::seconds(600));
  const auto last = Clock::now();
  const AgentTimes times{std::chrono::duration<double>(last - start).count(),
                         std::chrono::duration<double>(last - first).count()};
  ::kill(agent.pid(), SIGTERM);
  agent.wait(10000);
  if (!done)
    std::fprintf(stderr, "agent with %d threads delivered only %zu files\n", threads,
                 countFiles(target));
  waitFor([&] { return requestCount(db) == 0; }, std::chrono::seconds(0));
  db.query(std::string("delete from ") + QUEUE_TABLE);
  return times;
}

}  // namespace

int main() {
  testsupport::TempDir work("agent-bench");
  testsupport::DbServer db;
  KesmoServerProcess kesmo;
  const std::string content(2048, 'b');
  for (int i = 0; i < FILES; ++i)
    kesmo.addFile("KEST01", fileId(i), 1, fileId(i) + ".fits", content);

  const double plain = plainLoop(kesmo, work.file("plain"));
  std::printf("\n%d files of %zu bytes, queue poll 1 s\n", FILES, content.size());
  std::printf("%-36s %14s %7s %16s %7s\n", "", "requests/s", "ratio", "after 1st file/s", "ratio");
  std::printf("%-36s %14.1f %7.2f\n", "plain loop of KesmoClient::retrieve", plain, 1.0);
  for (const int threads : {1, 4}) {
    const AgentTimes times = agentRun(db, kesmo, work, threads);
    const double rate = FILES / times.total;
    const double steady = (FILES - 1) / times.afterFirst;
    char label[64];
    std::snprintf(label, sizeof(label), "muToFcAgent, %d copy thread%s", threads,
                  threads == 1 ? "" : "s");
    std::printf("%-36s %14.1f %7.2f %16.1f %7.2f\n", label, rate, rate / plain, steady,
                steady / plain);
  }
  return 0;
}
