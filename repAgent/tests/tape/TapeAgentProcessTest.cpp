// The two tape agents end to end, as child processes against the stand-in database,
// archive server and tape system: paToSaAgent moves archive files into the tape
// system's vault and records each tape copy; saToPaAgent asks files back, restores
// them into the archive server and reports them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "ReplicationRequest.h"
#include "TapeSystemSim.h"
#include "Files.h"
#include "TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Each test has its own directory, database and archive server. The agents run as separate
// processes, so a test sees their work only through files, rows and the log, and has to wait for
// it.
class TapeAgentProcessTest : public ::testing::Test {
 protected:
  // Has to run before startAgent, which passes the path of the file written here. The given tasks
  // replace the whole Tasks section.
  void writeConfig(const std::vector<std::pair<std::string, std::string>>& tasks) {
    fs::create_directories(reports());
    IniSections ini = agentIni(db_, kesmo_.address(), dir_.file("target"), reports(), "1");
    for (auto& section : ini) {
      if (section.first == "Logging") {
        section.second = {{"Control", "OSTREAM"},
                          {"File", dir_.file("agent.log")},
                          {"Priority", "DEBUG|INFO|WARNING|ERROR|CRITICAL"}};
      }
      if (section.first == "Tasks") section.second = tasks;
    }
    // BaseDirectory is the directory the tape simulator is started on, and SAVolID is the disk id
    // expected in the rows of tape copies. SimulMorwick is 0 because the simulator process gives
    // the answers here.
    ini.push_back({"morwick",
                   {{"SystemID", "SIM"},
                    {"BaseDirectory", base()},
                    {"Context", "E2E"},
                    {"SAVolID", "TAPE01"},
                    {"SimulMorwick", "0"}}});
    writeIni(dir_.file("agent.ini"), ini);
  }
  std::unique_ptr<testsupport::ChildProcess> startAgent(const std::string& binary) {
    testsupport::ChildProcess::Options options;
    options.outputPath = dir_.file("agent.out");
    return std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{binary, "--cfg", dir_.file("agent.ini")}, options);
  }
  std::string base() const { return dir_.file("tape"); }
  std::string reports() const { return dir_.file("reports"); }
  // An agent may spread its entries over several reports, one per cycle, so the tests search all
  // of them joined together.
  std::string allReports() const {
    std::string text;
    for (const std::string& name : entryNames(reports())) text += readFile(reports() + "/" + name);
    return text;
  }
  std::string log() const { return readFile(dir_.file("agent.log")); }
  // Threads that logged a line containing one of the parts.
  size_t threadsLogging(const std::vector<std::string>& parts) const {
    // The set counts a thread once however many lines it logged. The thread is the text between
    // the brackets: "INFO  [ 123 ] ..." yields "[ 123".
    std::set<std::string> threads;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
      for (const std::string& part : parts) {
        if (line.find(part) == std::string::npos) continue;
        const auto open = line.find("[ ");
        threads.insert(line.substr(open, line.find(" ]") - open));
      }
    }
    return threads.size();
  }
  std::vector<std::string> rows(const std::string& sql) { return db_.query(sql); }

  // Declared first and so destroyed last, after the database and the archive server. Agent and
  // tape simulator are local to the tests and end before any of these members.
  testsupport::TempDir dir_{"tape-e2e"};
  testsupport::DbServer db_;
  KesmoServerProcess kesmo_;
};

TEST_F(TapeAgentProcessTest, ArchiveFilesReachTheVaultAndTheirTapeCopiesAreRecorded) {
  writeConfig(
      {{"RepQMonPollTime", "0.2"}, {"NoOfKESTToTLTasks", "2"}, {"TLIngStatPollTime", "0.2"}});
  for (const char* id : {"F", "G", "H"}) {
    // A file needs three things to travel: its content in the archive server, its row in the files
    // table, from which the tape copy is recorded, and its request.
    kesmo_.addFile("KEST01", id, 3, std::string(id) + ".fits", std::string("frame ") + id);
    db_.query(std::string("insert into ") + FILES_TABLE +
              " (file_id, file_name, file_version, disk_id) values ('" + id + "', '" + id +
              ".fits', 3, 'KEST01')");
    insertRequest(db_, id, 3, "KEST01");
  }
  // Keys in the tape system are the file id, "##" and the version, so only version 3 of H is
  // refused.
  TapeSystemSim::Process tapeSystem(base(), {"--fail-key", "H##3"});
  auto agent = startAgent(PA_TO_SA_AGENT_BIN);

  ASSERT_TRUE(waitFor(
      [&] {
        // Both conditions are needed. F and G lose their rows once reported, which leaves the
        // error row of H, but that count can be reached before H itself is in a report.
        return requestCount(db_) == 1 && allReports().find("KEST01/H/3") != std::string::npos;
      },
      std::chrono::seconds(30)))
      << log();
  EXPECT_EQ("frame F", readFile(base() + "/.vault/F##3"));
  EXPECT_EQ("frame G", readFile(base() + "/.vault/G##3"));
  // H has no TAPE01 row, because a refused file must not be recorded as a tape copy.
  EXPECT_EQ(
      (std::vector<std::string>{"F\tKEST01", "F\tTAPE01", "G\tKEST01", "G\tTAPE01", "H\tKEST01"}),
      rows(std::string("select file_id, disk_id from ") + FILES_TABLE +
           " order by file_id, disk_id"));
  const std::string error =
      "Unsuccessful TL ingestion: KEST01/H/3. Setting status to \"Error\". Error: ERR H##3 "
      "archiving refused for this "
      "key";
  // The same text has to reach the row and the report entry, so an operator finds one wording in
  // both places.
  EXPECT_EQ(std::vector<std::string>{"-1|" + error}, requestRows(db_, "H"));
  const std::string reported = allReports();
  EXPECT_NE(std::string::npos, reported.find("SUCCESS: KEST01/F/3\n")) << reported;
  EXPECT_NE(std::string::npos, reported.find("SUCCESS: KEST01/G/3\n")) << reported;
  EXPECT_NE(std::string::npos, reported.find("FAILURE: KEST01/H/3. Error: " + error + "\n"))
      << reported;
  EXPECT_NE(std::string::npos, reported.find("Context: REP_AGENT_PA_SA\n"));
  // Only the two working directories remain: data files, labels and answers of all three requests
  // are gone, the refused one included.
  EXPECT_EQ((std::vector<std::string>{".Kest2TlIngTask", ".usr"}), entryNames(base() + "/in"));
  EXPECT_TRUE(entryNames(base() + "/in/.usr").empty());

  EXPECT_NE(std::string::npos, log().find("INFO  [ ")) << log();
  EXPECT_NE(std::string::npos, log().find("Starting 2 KEST to TL Ingestion Tasks (threads)\n"));
  // One of the two threads does the initialisation and the other finds it done. Which is which may
  // vary, so the threads behind either message are counted together.
  EXPECT_EQ(2u, threadsLogging({"GenTask::initLoop(): Kest2TlIngTask/1",
                                "This task: Kest2TlIngTask has already been initialized"}));
  ::kill(agent->pid(), SIGTERM);
  // The result of wait is compared with the signal itself: the agent has to end by it and not with
  // an exit code of its own.
  EXPECT_EQ(SIGTERM, agent->wait(10000));
}

TEST_F(TapeAgentProcessTest, TapeFilesAreRequestedDeliveredAndRestoredIntoTheArchive) {
  writeConfig({{"RepQMonPollTime", "0.2"},
               {"NoOfKestRestoreTasks", "1"},
               {"TLFileAvailCheckPollTime", "0.2"}});
  TapeSystemSim::Process tapeSystem(base());
  // The vault is filled by hand as if A had been archived before. The block around the stream
  // closes it, so the content is written before the agent starts.
  fs::create_directories(base() + "/.vault");
  { std::ofstream(base() + "/.vault/A##2") << "tape copy of A"; }
  // Neither request names a disk, which is why the report entry reads A/2 without a disk part.
  insertRequest(db_, "A", 2);
  insertRequest(db_, "B", 1);  // the tape system does not hold it
  auto agent = startAgent(SA_TO_PA_AGENT_BIN);

  // A's row is deleted after its report while B's stays with status -1, so one row beginning with
  // a minus sign means both are settled. The count is tested first, so B's row is looked at only
  // when a single row is left.
  ASSERT_TRUE(waitFor([&] { return requestCount(db_) == 1 && requestRows(db_, "B")[0][0] == '-'; },
                      std::chrono::seconds(30)))
      << log();
  // The restored file lies under disk, file id and version.
  EXPECT_EQ("tape copy of A", readFile(kesmo_.root() + "/KEST01/A/2/A"));
  EXPECT_EQ(
      std::vector<std::string>{
          "-1|Error requesting file from morwick: ERR NOT_IN_VAULT B##1 undeliverable"},
      requestRows(db_, "B"));
  EXPECT_NE(std::string::npos, allReports().find("SUCCESS: A/2\n")) << allReports();
  EXPECT_NE(std::string::npos, allReports().find("Context: REP_AGENT_SA_PA\n"));
  EXPECT_TRUE(entryNames(base() + "/out/TESTCLIENT").empty())
      << "the delivered copy is deleted after the restore";
  EXPECT_NE(std::string::npos, log().find("Starting 1 KEST to KEST Restore Tasks (threads)\n"))
      << log();

  ::kill(agent->pid(), SIGINT);
  EXPECT_EQ(SIGINT, agent->wait(10000));
}

}  // namespace
