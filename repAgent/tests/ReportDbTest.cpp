// The report task against the stand-in database: what a report file holds, rows
// deleted only once their report is written and until the deletion succeeds,
// failures listed every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "LogCapture.h"
#include "RepGenTask.h"
#include "TasksEnv.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The layout regex and the search for the end of the entries are both built on these two
// 75-character lines, so a change of width in the report breaks both.
const std::string EQ(75, '=');
const std::string DASH(75, '-');

// Each test starts with no requests and an empty report directory, while the agent and the
// database belong to the process-wide environment and outlive the test.
class ReportDbTest : public ::testing::Test {
 protected:
  // Must stay repeatable: one test calls it again for each of its rounds, and another removes the
  // report directory on its way.
  void SetUp() override {
    clearRequests(db());
    fs::remove_all(env().reportDir());
    fs::create_directories(env().reportDir());
  }

  static TasksEnv& env() { return TasksEnv::get(); }
  static testsupport::DbServer& db() { return env().db(); }

  // The copy task's hand-over: a finished request in the report task's queue.
  void arrives(RepGenTask& task, const std::string& fileId,
               ReplicationRequest::RequestStatus status, const std::string& message = "",
               int version = 0, const std::string& disk = "") {
    // Only the message is made here. A test that wants a row deleted inserts it itself, with the
    // same file id, version and disk.
    ReplicationRequest request(fileId);
    request.fileVersion(version);
    request.diskId(disk);
    request.statusId(status);
    request.message(message);
    task.putBackInQueue(*task.newRepReq(request));
  }
  std::vector<std::string> reportFiles() const {
    std::vector<std::string> files;
    for (const std::string& name : entryNames(env().reportDir())) files.push_back(name);
    return files;
  }
  // The entry lines of the only report file, which is then removed.
  std::vector<std::string> takeReportEntries(std::string* summary = nullptr) {
    const std::vector<std::string> files = reportFiles();
    EXPECT_EQ(1u, files.size());
    // Returning early keeps files[0] valid. Callers that expect no entries still fail, through the
    // check on the file count above.
    if (files.size() != 1) return {};
    const std::string path = env().reportDir() + "/" + files[0];
    const std::string text = readFile(path);
    // With the file gone, the report of the next pass is again the only one in the directory.
    fs::remove(path);
    const std::string start = "Report Entries:\n\n";
    const auto begin = text.find(start);
    // The closing line of the report is the one followed by a blank line; the opening one is
    // followed by the title. In a report without entries it comes straight after the heading, so
    // the text between is empty and no lines result.
    const auto end = text.rfind(EQ + "\n\n");
    EXPECT_NE(std::string::npos, begin);
    std::vector<std::string> lines;
    std::istringstream in(text.substr(begin + start.size(), end - begin - start.size()));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (summary != nullptr) {
      // Nine is the length of "Summary: ", so the value runs from there to the end of its line, as
      // in "Successful: 0/Failed: 2".
      const auto s = text.find("Summary: ");
      *summary = text.substr(s + 9, text.find('\n', s) - s - 9);
    }
    return lines;
  }

  // The task needs an output queue to be built; these tests read nothing from it.
  MsgQueue sink_;
  LogCapture log_;
};

TEST_F(ReportDbTest, AReportListsSuccessesOnceAndFailuresEveryTimeAndDeletesTheReportedRows) {
  insertRequest(db(), "R1", 0, "", ReplicationRequest::Replicated);
  insertRequest(db(), "R2", 3, "D1", ReplicationRequest::Replicated);
  insertRequest(db(), "E1", 0, "", ReplicationRequest::Error, "boom");
  insertRequest(db(), "E2", 0, "", ReplicationRequest::Error);
  RepGenTask task(env().agent(), sink_);
  task.initBusiness();  // restores E1 and E2
  arrives(task, "R1", ReplicationRequest::Replicated, "M");
  arrives(task, "R2", ReplicationRequest::Replicated, "", 3, "D1");
  arrives(task, "P1", ReplicationRequest::Pending);  // never reported, stays held
  task.srvBusiness();

  const std::vector<std::string> files = reportFiles();
  ASSERT_EQ(1u, files.size());
  // The whole name has to match, so a report left under a temporary name would fail here.
  EXPECT_TRUE(std::regex_match(
      files[0], std::regex(R"(REP_AGENT_MU_FC_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\.rep)")))
      << files[0];
  const std::string text = readFile(env().reportDir() + "/" + files[0]);
  // Entries are expected in the order of their keys, not of arrival: D1_R2_3, E1, E2, R1. The
  // pending P1 is missing from the list and from both counts.
  const std::regex layout(
      EQ + "\nREPLICATION REPORT\n" + DASH +
      "\nDate:    \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}\nContext: REP_AGENT_MU_FC\n"
      "Summary: Successful: 2/Failed: 2\n" +
      DASH +
      "\nReport Entries:\n\nSUCCESS: D1/R2/3\nFAILURE: E1\\. Error: boom\nFAILURE: E2\n"
      "SUCCESS: R1\\. Message: M\n" +
      EQ + "\n\n");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_TRUE(requestRows(db(), "R1").empty());
  EXPECT_TRUE(requestRows(db(), "R2").empty());
  // A row reads as status and message joined by a bar: the failure keeps status -1 and its text,
  // while the two successes are gone.
  EXPECT_EQ(std::vector<std::string>{"-1|boom"}, requestRows(db(), "E1"));
  EXPECT_TRUE(log_.has("WARN  [ ") &&
              log_.has("RepGenTask::genReport(): FAILURE: E1. Error: boom"));
  EXPECT_TRUE(
      log_.has("RepGenTask::cleanUp(): Removing information for Replication Request: D1_R2_3"));
  fs::remove(env().reportDir() + "/" + files[0]);

  // No new message arrives before this pass, so what it reports comes from what the task still
  // holds: the failures again, the deleted successes no more.
  task.srvBusiness();
  std::string summary;
  EXPECT_EQ((std::vector<std::string>{"FAILURE: E1. Error: boom", "FAILURE: E2"}),
            takeReportEntries(&summary));
  EXPECT_EQ("Successful: 0/Failed: 2", summary);
  EXPECT_NE(nullptr, task.getRepReq("P1"));
  // Releasing does not take the messages out of the task's map, so no further pass may follow this
  // loop.
  for (const char* key : {"E1", "E2", "P1"}) task.getRepReq(key)->release();
}

TEST_F(ReportDbTest, RowsStayUntilTheirReportIsWritten) {
  insertRequest(db(), "R3", 0, "", ReplicationRequest::Replicated);
  RepGenTask task(env().agent(), sink_);
  task.initBusiness();
  arrives(task, "R3", ReplicationRequest::Replicated);
  // Without its directory the report cannot be written, and the pass has to end with a logged
  // error rather than an exception.
  fs::remove_all(env().reportDir());
  task.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "R3")) << "no report, no deletion";
  EXPECT_TRUE(log_.has("ERROR [ ") &&
              log_.has("RepGenTask::submitReport(): Error writing report file " +
                       env().reportDir() + "/REP_AGENT_MU_FC_"));

  fs::create_directories(env().reportDir());
  // R3 is not sent again: it shows up in this report only because the failed pass kept it as not
  // yet reported.
  task.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"SUCCESS: R3"}, takeReportEntries());
  EXPECT_TRUE(requestRows(db(), "R3").empty());
  // The one report was removed by takeReportEntries, so any name found now would be a leftover of
  // the writing.
  EXPECT_TRUE(entryNames(env().reportDir()).empty()) << "no temporary file left";
}

TEST_F(ReportDbTest, ALaterSuccessReplacesTheFailureHeldUnderItsKey) {
  insertRequest(db(), "E3", 2, "D", ReplicationRequest::Error, "first try failed");
  RepGenTask task(env().agent(), sink_);
  task.initBusiness();
  // Row and message move on separately: the row goes to status 5 here, then the message arrives
  // with the same version and disk, and so under the key D_E3_2 that already holds the failure.
  db().query(std::string("update ") + QUEUE_TABLE + " set status_id = 5 where file_id = 'E3'");
  arrives(task, "E3", ReplicationRequest::Replicated, "delivered", 2, "D");
  task.srvBusiness();
  // One entry only: the earlier "first try failed" must not be listed beside the success.
  EXPECT_EQ(std::vector<std::string>{"SUCCESS: D/E3/2. Message: delivered"}, takeReportEntries());
  EXPECT_TRUE(requestRows(db(), "E3").empty());
  EXPECT_TRUE(task.getRepReqMap().empty());
}

TEST_F(ReportDbTest, AnEmptyDirectoryMeansNoFileButTheRowsStillGo) {
  env().overrideSettings({{"Reporting", {{"Directory", ""}}}});
  RepGenTask task(env().agent(), sink_);
  task.initBusiness();
  // Restored at once, because the properties are shared by the process and later tests would
  // inherit the empty value. The task keeps the directory it read before, as the next check shows.
  env().overrideSettings({{"Reporting", {{"Directory", env().reportDir()}}}});
  EXPECT_EQ("", task.reportDir());
  insertRequest(db(), "R4", 0, "", ReplicationRequest::Replicated);
  arrives(task, "R4", ReplicationRequest::Replicated);
  task.srvBusiness();
  EXPECT_TRUE(reportFiles().empty());
  EXPECT_TRUE(requestRows(db(), "R4").empty());
}

TEST_F(ReportDbTest, AFailedDeletionIsTriedAgainAtTheNextCycleAndNotReportedTwice) {
  insertRequest(db(), "R5", 0, "", ReplicationRequest::Replicated);
  RepGenTask task(env().agent(), sink_);
  task.initBusiness();
  arrives(task, "R5", ReplicationRequest::Replicated);
  // Armed after the set-up statements, so that the task's own deletion is the one that fails.
  db().failNext("DELETE", 1205, 13);
  task.srvBusiness();
  // The report is written before the deletion is tried, so the entry is there although the row
  // survives.
  EXPECT_EQ(std::vector<std::string>{"SUCCESS: R5"}, takeReportEntries());
  EXPECT_TRUE(log_.has("ERROR [ ") && log_.has("Error removing Replication Request: R5"));
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "R5"));
  ASSERT_NE(nullptr, task.getRepReq("R5")) << "kept for the next cycle";
  // Notified is what separates the two duties: the next cycle leaves the request out of its report
  // but still tries to delete the row.
  EXPECT_EQ(RepReqMsg::Notified, task.getRepReq("R5")->getReportStatus());

  // Emptied so that the check for "Error removing" below sees the second pass alone.
  log_.clear();
  task.srvBusiness();
  std::string summary;
  // A cycle with nothing to list still writes a report, since exactly one file is expected here.
  EXPECT_TRUE(takeReportEntries(&summary).empty());
  EXPECT_EQ("Successful: 0/Failed: 0", summary);
  EXPECT_TRUE(requestRows(db(), "R5").empty());
  EXPECT_TRUE(task.getRepReqMap().empty());
  EXPECT_FALSE(log_.has("Error removing"));

  // A row someone else deleted leaves nothing to try again.
  insertRequest(db(), "R6", 0, "", ReplicationRequest::Replicated);
  arrives(task, "R6", ReplicationRequest::Replicated);
  // The row disappears between the arrival and the pass. The deletion is logged as an error, but
  // unlike R5 the request is dropped, because no later try could find a row.
  clearRequests(db());
  task.srvBusiness();
  EXPECT_TRUE(log_.has("Error removing Replication Request: R6"));
  EXPECT_TRUE(task.getRepReqMap().empty());
}

// The deletions of a report travel together: a failed one is kept alone for the next
// cycle, unless it cost the whole transaction (a deadlock victim), when all are kept.
TEST_F(ReportDbTest, DeletionsTravelTogetherAndOnlyTheLostOnesAreTriedAgain) {
  const struct {
    int msgno;
    int severity;
    std::vector<std::string> kept;
  } cases[] = {{2812, 16, {"R8"}}, {1205, 13, {"R7", "R8", "R9"}}};
  for (const auto& c : cases) {
    // Clears the rows and reports of the previous round, as both rounds use the same three ids.
    SetUp();
    RepGenTask task(env().agent(), sink_);
    task.initBusiness();
    for (const char* id : {"R7", "R8", "R9"}) {
      insertRequest(db(), id, 0, "", ReplicationRequest::Replicated);
      arrives(task, id, ReplicationRequest::Replicated);
    }
    // The pattern is the quoted id, so the failure hits the statement naming R8. It is armed after
    // the loop, or an earlier statement with that text could use it up.
    db().failNext("'R8'", c.msgno, c.severity);
    task.srvBusiness();
    EXPECT_EQ(3u, takeReportEntries().size());
    std::vector<std::string> kept;
    for (const char* id : {"R7", "R8", "R9"}) {
      // Map and table must agree: a request no longer held has lost its row, and a held one still
      // has it with status 5. Without version and disk the key is the bare file id.
      if (task.getRepReq(id) == nullptr) {
        EXPECT_TRUE(requestRows(db(), id).empty()) << c.msgno << " " << id;
      } else {
        kept.push_back(id);
        EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), id)) << c.msgno << " " << id;
      }
    }
    EXPECT_EQ(c.kept, kept) << c.msgno;
    // No failure is armed this time, so whatever was kept is deleted now, without a second entry
    // in the report.
    task.srvBusiness();
    EXPECT_TRUE(takeReportEntries().empty()) << "not reported twice";
    EXPECT_TRUE(task.getRepReqMap().empty());
    EXPECT_EQ(0, requestCount(db()));
  }
}

}  // namespace
