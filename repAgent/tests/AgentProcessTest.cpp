// muToFcAgent end to end, as a child process against the stand-in database and
// archive server: requests inserted as the scheduler inserts them, files arriving in
// the target directory, reports written and reported rows deleted, a missing file
// left as an Error row that the next run reports again; a status update or a
// deletion the database refuses is tried again, the fetch never.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "ReplicationRequest.h"
#include "Files.h"
#include "TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

class AgentProcessTest : public ::testing::Test {
 protected:
  AgentProcessTest() {
    fs::create_directories(target());
    fs::create_directories(reports());
    IniSections ini = agentIni(db_, kesmo_.address(), target(), reports(), "1");
    ini[1].second = {{"Control", "OSTREAM"},
                     {"File", dir_.file("agent.log")},
                     {"Priority", "DEBUG|INFO|WARNING|ERROR|CRITICAL"}};
    writeIni(dir_.file("agent.ini"), ini);
  }

  std::unique_ptr<testsupport::ChildProcess> startAgent() {
    testsupport::ChildProcess::Options options;
    options.outputPath = dir_.file("agent.out");
    return std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{MU_TO_FC_AGENT_BIN, "--cfg", dir_.file("agent.ini")}, options);
  }
  std::string target() const { return dir_.path() + "/target"; }
  std::string reports() const { return dir_.path() + "/reports"; }
  // Every report written so far, in order of their names (their time stamps).
  std::string allReports() const {
    std::string text;
    for (const std::string& name : entryNames(reports())) {
      if (name[0] != '.') text += readFile(reports() + "/" + name);
    }
    return text;
  }
  std::string log() const { return readFile(dir_.file("agent.log")); }

  testsupport::TempDir dir_{"agent-e2e"};
  testsupport::DbServer db_;
  KesmoServerProcess kesmo_;
};

TEST_F(AgentProcessTest, RequestsAreServedEndToEndAndFailuresAreReportedAgainAfterARestart) {
  const std::string frame1(3000, '1');
  const std::string frame2(40000, '2');
  kesmo_.addFile("KEST01", "FRAME1", 1, "FRAME1.fits", frame1);
  kesmo_.addFile("KEST01", "FRAME2", 1, "FRAME2.fits.Z", compressedBytes(dir_.path(), frame2));
  kesmo_.addFile("KEST01", "RESUMED", 1, "RESUMED.fits", "resumed");
  insertRequest(db_, "RESUMED", 0, "", ReplicationRequest::Pending);  // left by an earlier run
  fs::create_directories(target() + "/.REP_AGENT_MU_FC");
  writeIni(target() + "/.REP_AGENT_MU_FC/FRAME3.fits", {});  // an interrupted fetch

  auto agent = startAgent();
  insertRequest(db_, "FRAME1");
  insertRequest(db_, "FRAME2");
  insertRequest(db_, "MISSING");

  ASSERT_TRUE(waitFor(
      [&] {
        return fs::exists(target() + "/FRAME1.fits") && fs::exists(target() + "/FRAME2.fits") &&
               fs::exists(target() + "/RESUMED.fits");
      },
      std::chrono::seconds(20)))
      << log();
  EXPECT_EQ(frame1, readFile(target() + "/FRAME1.fits"));
  EXPECT_EQ(frame2, readFile(target() + "/FRAME2.fits"));
  EXPECT_FALSE(fs::exists(target() + "/FRAME3.fits"))
      << "a leftover of an earlier fetch is never delivered";
  EXPECT_EQ(
      (std::vector<std::string>{".REP_AGENT_MU_FC", "FRAME1.fits", "FRAME2.fits", "RESUMED.fits"}),
      entryNames(target()));
  EXPECT_FALSE(fs::exists(target() + "/.REP_AGENT_MU_FC/FRAME3.fits")) << "cleaned at start";

  // Reported rows go; the missing file stays as an Error row.
  ASSERT_TRUE(waitFor([&] { return requestCount(db_) == 1; }, std::chrono::seconds(20))) << log();
  const std::vector<std::string> missing = requestRows(db_, "MISSING");
  ASSERT_EQ(1u, missing.size());
  EXPECT_EQ(0u,
            missing[0].find(
                "-1|Kest2LocalCopyTask::srvBusiness(): Requesting file with ID/version: MISSING/0 "
                "failed. Error: KESMO_ER_UNAVAIL_FILE"))
      << missing[0];
  const std::string reported = allReports();
  for (const char* id : {"FRAME1", "FRAME2", "RESUMED"}) {
    EXPECT_NE(std::string::npos,
              reported.find(std::string("SUCCESS: ") + id +
                            ". Message: Successfully delivered file for Replication Request: " +
                            id + ". Target filename: " + target() + "/" + id + ".fits\n"))
        << reported;
  }
  EXPECT_NE(std::string::npos, reported.find("Context: REP_AGENT_MU_FC\n"));

  ::kill(agent->pid(), SIGTERM);
  EXPECT_EQ(SIGTERM, agent->wait(10000));

  // The next run reports the failure it finds in the table.
  for (const std::string& name : entryNames(reports())) fs::remove(reports() + "/" + name);
  agent = startAgent();
  ASSERT_TRUE(
      waitFor([&] { return allReports().find("FAILURE: MISSING. Error: ") != std::string::npos; },
              std::chrono::seconds(20)))
      << log();
  EXPECT_NE(std::string::npos, allReports().find("Summary: Successful: 0/Failed: 1\n"));
  ::kill(agent->pid(), SIGINT);
  EXPECT_EQ(SIGINT, agent->wait(10000));
  EXPECT_EQ(1, requestCount(db_));
}

// A long-lived agent outlives a restart of the database server: its pooled
// connections die with the server and the next poll opens new ones.
TEST_F(AgentProcessTest, KeepsServingAcrossARestartOfTheDatabaseServer) {
  kesmo_.addFile("KEST01", "BEFORE", 1, "BEFORE.fits", "before");
  kesmo_.addFile("KEST01", "AFTER", 1, "AFTER.fits", "after");
  auto agent = startAgent();
  insertRequest(db_, "BEFORE");
  ASSERT_TRUE(waitFor([&] { return requestCount(db_) == 0; }, std::chrono::seconds(20))) << log();

  db_.restart();
  insertRequest(db_, "AFTER");
  ASSERT_TRUE(
      waitFor([&] { return fs::exists(target() + "/AFTER.fits"); }, std::chrono::seconds(30)))
      << log();
  EXPECT_EQ("after", readFile(target() + "/AFTER.fits"));
  ASSERT_TRUE(waitFor([&] { return requestCount(db_) == 0; }, std::chrono::seconds(20))) << log();
  EXPECT_TRUE(agent->running()) << log();
  ::kill(agent->pid(), SIGTERM);
  EXPECT_EQ(SIGTERM, agent->wait(10000));
}

// The status update after a fetch fails once, and so does the deletion after the
// report: the row still becomes Replicated before the report task sees it, the report
// lists it once, the row goes at the next cycle, and a restarted agent does not fetch
// the file again.
TEST_F(AgentProcessTest, ARefusedStatusUpdateOrDeletionIsTriedAgainButNeverTheFetch) {
  kesmo_.addFile("KEST01", "KEPT", 1, "KEPT.fits", "kept");
  kesmo_.addFile("KEST01", "AFTER", 1, "AFTER.fits", "after");
  db_.failNext("SET status_id = 5", 1205, 13);
  db_.failNext("DELETE FROM", 1205, 13);
  auto agent = startAgent();
  insertRequest(db_, "KEPT");
  ASSERT_TRUE(
      waitFor([&] { return fs::exists(target() + "/KEPT.fits"); }, std::chrono::seconds(20)))
      << log();
  // Recorded at the retry, 10 s on; the report task deletes the row a cycle later.
  ASSERT_TRUE(waitFor([&] { return requestRows(db_, "KEPT") == std::vector<std::string>{"5|"}; },
                      std::chrono::seconds(30)))
      << log();
  ASSERT_TRUE(waitFor([&] { return requestCount(db_) == 0; }, std::chrono::seconds(20))) << log();
  const std::string text = log();
  const auto retried = text.find(
      "Kest2LocalCopyTask::srvBusiness(): Could not record the status of Replication Request: "
      "KEPT. Trying again in 10s ...");
  ASSERT_NE(std::string::npos, retried) << text;
  EXPECT_LT(retried, text.find("RepGenTask::srvBusiness(): Got Replication Request from queue. "
                               "Replication Request: KEPT"))
      << "passed on before it was recorded";
  EXPECT_NE(std::string::npos, text.find("Error removing Replication Request: KEPT"));
  ::kill(agent->pid(), SIGTERM);
  EXPECT_EQ(SIGTERM, agent->wait(10000));

  agent = startAgent();
  insertRequest(db_, "AFTER");
  ASSERT_TRUE(waitFor([&] { return allReports().find("SUCCESS: AFTER") != std::string::npos; },
                      std::chrono::seconds(20)))
      << log();
  ::kill(agent->pid(), SIGTERM);
  EXPECT_EQ(SIGTERM, agent->wait(10000));
  const std::string reports = allReports();
  EXPECT_EQ(reports.find("SUCCESS: KEPT"), reports.rfind("SUCCESS: KEPT")) << "listed once";
  EXPECT_NE(std::string::npos, reports.find("SUCCESS: KEPT"));
  int fetches = 0;
  for (const std::string& line : kesmo_.requests())
    if (line.find("KEPT") != std::string::npos) ++fetches;
  EXPECT_EQ(1, fetches);
}

}  // namespace
