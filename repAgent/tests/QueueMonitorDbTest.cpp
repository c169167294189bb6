// The queue monitor against the stand-in database: new rows claimed and passed on in
// order, rows left Pending resumed at start, rows queued again under one key.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <cstring>

#include "LogCapture.h"
#include "RepQMonTask.h"
#include "TasksEnv.h"
#include "TolmarEx.h"

namespace {

using namespace testsupport;

// Calls the monitor directly in the test's thread, so a poll is over when srvBusiness() returns.
// Claimed requests arrive in output_; sentKeys() moves them to sent_, which keeps them until
// TearDown() releases them.
class QueueMonitorDbTest : public ::testing::Test {
 protected:
  void SetUp() override { clearRequests(env().db()); }
  void TearDown() override { releaseAll(sent_); }

  static TasksEnv& env() { return TasksEnv::get(); }
  static testsupport::DbServer& db() { return env().db(); }
  // Rows inserted apart, so that their submission times order them.
  static void queued(const std::string& fileId, int version = 0, const std::string& disk = "",
                     int status = 0) {
    insertRequest(db(), fileId, version, disk, status);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  std::vector<std::string> sentKeys() {
    // Messages taken earlier stay in sent_ and are listed again, so the result covers all polls of
    // the test so far. A poll that passes nothing on leaves it unchanged.
    std::vector<RepReqMsg*> more = takeAll(output_);
    sent_.insert(sent_.end(), more.begin(), more.end());
    std::vector<std::string> keys;
    for (RepReqMsg* msg : sent_) keys.push_back(msg->repReq().genKey("/"));
    return keys;
  }

  // Declared before monitor_, which gets it in its constructor, so the queue outlives the task.
  MsgQueue output_;
  RepQMonTask monitor_{env().agent(), output_};
  std::vector<RepReqMsg*> sent_;
  LogCapture log_;
};

TEST_F(QueueMonitorDbTest, ScheduledRowsBecomePendingAndArePassedOnInSubmissionOrder) {
  queued("B", 2, "D1");
  queued("A");
  // Only status 0, Scheduled, is picked up. The failed row (-1) and the row with status 3 must
  // come out of the poll untouched.
  queued("E", 0, "", -1);
  queued("C", 0, "", 3);
  monitor_.srvBusiness();
  // genKey() joins disk, id and version and leaves out what is not set, hence D1/B/2 but plain A.
  EXPECT_EQ((std::vector<std::string>{"D1/B/2", "A"}), sentKeys());
  for (RepReqMsg* msg : sent_) EXPECT_EQ(ReplicationRequest::Pending, msg->repReq().statusId());
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), "B"));
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), "A"));
  EXPECT_EQ(std::vector<std::string>{"-1|"}, requestRows(db(), "E"));
  EXPECT_EQ(std::vector<std::string>{"3|"}, requestRows(db(), "C"));
  EXPECT_TRUE(log_.has("INFO  [ ") &&
              log_.has("RepQMonTask::srvBusiness(): Got Replication Request - request: D1/B/2."));
  EXPECT_TRUE(
      log_.has("RepQMonTask::srvBusiness(): Submitting Replication Request for request: A to "
               "Pending Queue."));

  // Without this the lines of the first poll would still match, and the check that nothing was got
  // again would fail.
  log_.clear();
  monitor_.srvBusiness();
  EXPECT_EQ(2u, sentKeys().size()) << "a Pending row is not found again";
  EXPECT_TRUE(log_.has("RepQMonTask::srvBusiness(): Finishing."));
  EXPECT_FALSE(log_.has("Got Replication Request"));
}

TEST_F(QueueMonitorDbTest, RowsQueuedAgainTravelAsOneRequestAndThePollGoesOn) {
  queued("F");  // the scheduler asked for F twice while it was missing
  queued("F");
  queued("F", 0, "", -1);  // an earlier failure of F, held by the report task
  queued("F", 2, "D1");    // taken by F's claim, which names the file alone
  queued("G");
  monitor_.srvBusiness();
  // Five rows give three messages. The first F claims the Scheduled rows with that file id,
  // including the one with version 2; the second F has the same key and is not sent again; D1/F/2
  // has a key of its own and is still sent, although its row is already Pending. The failed row
  // keeps -1.
  EXPECT_EQ((std::vector<std::string>{"F", "D1/F/2", "G"}), sentKeys());
  EXPECT_EQ((std::vector<std::string>{"1|", "1|", "-1|", "1|"}), requestRows(db(), "F"));
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), "G"));
  // Finding a row already claimed by an earlier claim of the same poll must not count as an error.
  EXPECT_FALSE(log_.has("ERROR [ "));
}

TEST_F(QueueMonitorDbTest, PendingRowsAreResumedAtStartOncePerKeyAndNothingIsWritten) {
  queued("P1", 0, "", 1);
  queued("P2", 3, "D2", 1);
  queued("P2", 3, "D2", 1);
  queued("S");
  // Start-up runs restore(), which looks at Pending rows only. The two equal P2 rows become one
  // message, and the Scheduled row S is left at 0 for a later poll.
  monitor_.initBusiness();
  EXPECT_EQ((std::vector<std::string>{"P1", "D2/P2/3"}), sentKeys());
  for (RepReqMsg* msg : sent_) EXPECT_EQ(ReplicationRequest::Pending, msg->repReq().statusId());
  EXPECT_EQ(std::vector<std::string>{"0|"}, requestRows(db(), "S"));
  EXPECT_TRUE(log_.has(
      "RepQMonTask::restore(): Found Replication Request marked as \"Pending\": D2/P2/3. Restoring "
      "previous status."));
}

TEST_F(QueueMonitorDbTest, ADatabaseFailureEndsThePollAndLeavesTheRowsForTheNext) {
  queued("A");
  queued("B");
  db().failNext("SELECT", 2812, 16);
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the text and throws again, since EXPECT_THROW sees only the
          // type.
          monitor_.srvBusiness();
        } catch (const TolmarEx& e) {
          EXPECT_EQ("RepQMonTask::srvBusiness(): Error occurred interacting with RDBMS", e.msg_);
          throw;
        }
      },
      TolmarEx);
  // Now the rows can be read but the claim fails. A request may be passed on only after its row is
  // Pending, so nothing is sent and row A keeps status 0.
  db().failNext("UPDATE", 2812, 16);
  EXPECT_THROW(monitor_.srvBusiness(), TolmarEx);
  EXPECT_TRUE(sentKeys().empty()) << "the message of the failed claim is not sent";
  EXPECT_EQ(std::vector<std::string>{"0|"}, requestRows(db(), "A"));

  // Each failure was armed for a single statement, so this poll succeeds and finds both rows still
  // Scheduled.
  monitor_.srvBusiness();
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), sentKeys());

  db().failNext("SELECT", 2812, 16);
  try {
    monitor_.restore();
    ADD_FAILURE() << "restore did not throw";
  } catch (const TolmarEx& e) {
    EXPECT_EQ("RepQMonTask::restore(): Error occurred interacting with RDBMS", e.msg_);
  }
}

// The claims of a poll travel in batches; a claim refused in the middle of one ends
// the poll at itself as an unbatched poll would: the rows before it are passed on,
// it and the rows after it stay Scheduled for the next poll.
TEST_F(QueueMonitorDbTest, ClaimsTravelInBatchesAndARefusedOneEndsThePollAtItself) {
  // Enough rows for one full batch and a part of a second. The refused row is the third of the
  // second batch, so two rows of that batch come before it and must still be passed on.
  const size_t rows = RepAgent::STATEMENT_BATCH + 6;
  const size_t refused = RepAgent::STATEMENT_BATCH + 2;
  std::string inserts;
  std::vector<std::string> keys;
  for (size_t i = 0; i < rows; ++i) {
    char id[24];
    std::snprintf(id, sizeof id, "R%03zu", i);
    keys.push_back(id);
    // Submission times lie one minute apart, which orders the rows without sleeping: row 61 gets
    // 01:01:00. The hour has one digit after the fixed 0, so this holds for fewer than 600 rows.
    inserts += std::string("insert into ") + QUEUE_TABLE +
               " (file_id, status_id, submission_time) values ('" + id + "', 0, '2026-01-01 0" +
               std::to_string(i / 60) + ":" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
               ":00')\n";
  }
  db().query(inserts);
  // The quotes around the id tie the failure to a statement that names exactly this row.
  db().failNext("'" + keys[refused] + "'", 2812, 16);
  // Journal entries before this point belong to the setup and are not counted.
  const size_t mark = db().journal().size();
  EXPECT_THROW(monitor_.srvBusiness(), TolmarEx);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + refused), sentKeys());
  for (size_t i = refused; i < rows; ++i)
    EXPECT_EQ(std::vector<std::string>{"0|"}, requestRows(db(), keys[i])) << keys[i];
  size_t claimBatches = 0;
  const std::vector<JournalEntry> journal = db().journal();
  for (size_t i = mark; i < journal.size(); ++i)
    if (journal[i].kind == "batch" && journal[i].text.find("UPDATE") != std::string::npos)
      ++claimBatches;
  // With the refused row third in its batch, the count is 1 full batch + 1 refused batch + 2
  // single claims = 4.
  EXPECT_EQ(4u, claimBatches) << "a full batch, the refused one, then one claim per row before "
                                 "the refused one";
  // Each row's lines in the order an unbatched poll logs them, up to the refused row.
  std::vector<std::string> expected, logged;
  // The refused row is included: it is got and its update is announced, but it has no "Submitting"
  // line.
  for (size_t i = 0; i <= refused; ++i) {
    expected.push_back("Got Replication Request - request: " + keys[i] + ".");
    expected.push_back("Updating Replication Queue Status to \"Pending\" for request: " + keys[i] +
                       ".");
    if (i < refused)
      expected.push_back("Submitting Replication Request for request: " + keys[i] + " to");
  }
  for (const std::string& line : log_.matching("RepQMonTask::srvBusiness(): ")) {
    // 28 is the length of the searched prefix, so at points to the first word of the message
    // itself. Lines with another first word are passed over below.
    const size_t at = line.find("RepQMonTask::srvBusiness(): ") + 28;
    for (const char* part : {"Got ", "Updating ", "Submitting "})
      if (line.compare(at, std::strlen(part), part) == 0) logged.push_back(line.substr(at));
  }
  ASSERT_EQ(expected.size(), logged.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(0u, logged[i].find(expected[i])) << logged[i];

  // sent_ still holds the requests of the first poll, so the rest must follow them without a gap
  // or a repeat to equal keys.
  monitor_.srvBusiness();
  EXPECT_EQ(keys, sentKeys());
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), keys.back()));
}

}  // namespace
