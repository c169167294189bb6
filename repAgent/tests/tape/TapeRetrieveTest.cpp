// The tape-to-archive road at task level: batches of requests written for the tape
// simulator, its deliveries and refusals found by the delivery check, and the
// restore of delivered files into the archive server stand-in; the restart paths and
// the requests that are refused or tried again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "KestRestoreTask.h"
#include "LogCapture.h"
#include "TapeEnv.h"
#include "TapeSystemSim.h"
#include "TlFileAvailChkTask.h"
#include "TlReqTask.h"
#include "TolmarEx.h"

namespace {

using namespace testsupport;

// Chains the three tasks: request_ feeds the input queue of check_, check_ feeds that of restore_,
// and restore_ feeds reportQueue_. A test either calls srvBusiness itself, which runs a pass on
// the test thread, or starts a task with serve(1) and polls for results with waitFor. The helpers
// take messages out of a queue, so one stage can be examined without running the next.
class TapeRetrieveTest : public ::testing::Test {
 protected:
  void SetUp() override { env().reset(); }
  void TearDown() override {
    // These are the two tasks that tests start with serve. They are stopped and waited for before
    // messages are released, since a running pass could still be using one.
    for (GenTask* task : std::initializer_list<GenTask*>{&restore_, &request_}) {
      task->stop();
      task->wait();
    }
    releaseAll(restoring_);
    releaseAll(reported_);
    std::vector<std::string> keys;
    check_.getRepReqKeys(keys);
    for (const std::string& key : keys) {
      RepReqMsg* held = check_.getRepReq(key);
      check_.removeRepReqEntry(key);
      held->release();
    }
  }

  static TapeEnv& env() { return TapeEnv::get(); }
  static testsupport::DbServer& db() { return env().db(); }
  // A row as the queue monitor leaves it, and its message queued to the request task.
  void requested(const std::string& fileId, int version, const std::string& disk = "") {
    // The row comes first: with a serving task the message can be handled as soon as it is queued,
    // and its status update needs a row to change.
    insertRequest(db(), fileId, version, disk, ReplicationRequest::Pending);
    enqueue(request_.msgInputQueue(), message(fileId, version, disk));
  }
  // Messages taken earlier stay in msgs, so the result covers everything taken from the queue so
  // far. A repeated call with an unchanged result therefore shows that nothing more was passed on.
  std::vector<std::string> keysOf(std::vector<RepReqMsg*>& msgs, MsgQueue& queue) {
    std::vector<RepReqMsg*> more = takeAll(queue);
    msgs.insert(msgs.end(), more.begin(), more.end());
    std::vector<std::string> keys;
    for (RepReqMsg* msg : msgs) keys.push_back(msg->repReq().genKey("/"));
    return keys;
  }
  std::vector<std::string> toDeliveryCheck() { return keysOf(checking_, check_.msgInputQueue()); }
  std::vector<std::string> toRestore() { return keysOf(restoring_, restore_.msgInputQueue()); }
  std::vector<std::string> toReport() { return keysOf(reported_, reportQueue_); }
  static std::vector<std::string> requestFiles() {
    return testsupport::entryNames(env().requestDir());
  }
  // Gives "status|text" for the file's single row, such as "2|" for a Requested row without text.
  // No row or several give "rows: 0" or "rows: 2", whose first character matches no status a test
  // waits for.
  static std::string status(const std::string& fileId) {
    const std::vector<std::string> rows = requestRows(db(), fileId);
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
  }

  // Members are built in this order, and each task is given a reference to the next stage's queue,
  // so the chain is declared from its end backwards.
  MsgQueue reportQueue_;
  KestRestoreTask restore_{env().agent(), reportQueue_};
  TlFileAvailChkTask check_{env().agent(), restore_.msgInputQueue()};
  TlReqTask request_{env().agent(), check_.msgInputQueue()};
  std::vector<RepReqMsg*> checking_;
  std::vector<RepReqMsg*> restoring_;
  std::vector<RepReqMsg*> reported_;
  testsupport::LogCapture log_;
};

TEST_F(TapeRetrieveTest, QueuedRequestsGoIntoOneRequestFileAndTheOthersAreRefused) {
  request_.initBusiness();
  // Inserted after initBusiness, which would otherwise pass this Requested row on to the delivery
  // check and add Z/3 to the keys expected below.
  insertRequest(db(), "Z", 3, "",
                ReplicationRequest::Requested);  // an earlier request of another version
  requested("A", 1);
  requested("B", 2, "KEST01");
  requested("Z", 0);
  requested("ABC_1.fits", 2);
  requested("a/b", 1);
  requested("C", 3);
  request_.srvBusiness();

  const std::vector<std::string> files = requestFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(
      std::regex_match(files[0], std::regex("TESTCLIENT_\\d{4}-\\d\\d-\\d\\dT[0-9:.]+_1\\.req")))
      << files[0];
  // Each accepted request gives two lines, and a blank line closes the file. The underscore of
  // ABC_1.fits is written as a character reference in the global key but stays plain in the link
  // name.
  EXPECT_EQ(
      "global_key | A##1\nlink_name | TESTCLIENT/A##1\n"
      "global_key | ABC&#95;1.fits##2\nlink_name | TESTCLIENT/ABC_1.fits##2\n"
      "global_key | C##3\nlink_name | TESTCLIENT/C##3\n\n",
      testsupport::readFile(env().requestDir() + "/" + files[0]));
  EXPECT_EQ((std::vector<std::string>{"A/1", "ABC_1.fits/2", "C/3"}), toDeliveryCheck());
  for (RepReqMsg* msg : checking_)
    EXPECT_EQ(ReplicationRequest::Requested, msg->repReq().statusId());
  for (const char* fileId : {"A", "ABC_1.fits", "C"}) EXPECT_EQ("2|", status(fileId)) << fileId;
  EXPECT_EQ("-1|Disk ID should not be specified for a SA->PA Replication Request", status("B"));
  // Z has two rows, so status() cannot be used. Refusing version 0 must not touch the row of
  // version 3; sorting puts "-1" before "2".
  std::vector<std::string> rows = requestRows(db(), "Z");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ((std::vector<std::string>{
                "-1|File Version must be specified for a SA->PA Replication Request", "2|"}),
            rows);
  EXPECT_EQ(
      "-1|Refusing Replication Request: a/b/1: its file id contains \"/\" and cannot name a file "
      "of the tape system",
      status("a/b"));
  EXPECT_TRUE(
      log_.has("TlReqTask::srvBusiness(): Disk ID should not be specified for a SA->PA Replication "
               "Request"));
  EXPECT_TRUE(log_.has(
      "TlReqTask::srvBusiness(): Got Replication Request from queue. Replication Request: C/3"));
  EXPECT_TRUE(log_.has("TlReqTask::srvBusiness(): Finishing"));
}

TEST_F(TapeRetrieveTest, RequestFileThatCannotBeWrittenPutsTheWholeBatchBack) {
  request_.initBusiness();
  std::filesystem::remove_all(env().requestDir());
  requested("A", 1);
  requested("C", 3);
  EXPECT_THROW(request_.srvBusiness(), TolmarEx);
  // Both messages are back in the input queue and both rows are still Pending, so the next pass
  // can take the whole batch again.
  EXPECT_EQ(2u, request_.msg_queue()->message_count());
  EXPECT_TRUE(toDeliveryCheck().empty());
  EXPECT_EQ("1|", status("A"));
  EXPECT_EQ("1|", status("C"));

  std::filesystem::create_directories(env().requestDir());
  request_.srvBusiness();
  EXPECT_EQ((std::vector<std::string>{"A/1", "C/3"}), toDeliveryCheck());
  EXPECT_EQ(1u, requestFiles().size());
  EXPECT_EQ("2|", status("C"));
}

TEST_F(TapeRetrieveTest, BatchOfRefusedRequestsWritesNothingAndWaitsOn) {
  request_.serve(1);
  requested("B", 2, "KEST01");
  // Waiting for the refusal keeps B and A in separate batches, so the first one holds nothing to
  // write.
  ASSERT_TRUE(waitFor([&] { return status("B")[0] == '-'; }, std::chrono::seconds(10)));
  requested("A", 1);
  ASSERT_TRUE(waitFor([&] { return status("A") == "2|"; }, std::chrono::seconds(10)));
  // The row is recorded before the batch is passed on and the pass logs its end.
  ASSERT_TRUE(waitFor([&] { return !log_.matching("TlReqTask::srvBusiness(): Finishing").empty(); },
                      std::chrono::seconds(10)));
  const std::vector<std::string> files = requestFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ("global_key | A##1\nlink_name | TESTCLIENT/A##1\n\n",
            testsupport::readFile(env().requestDir() + "/" + files[0]));
  EXPECT_EQ(1u, log_.matching("TlReqTask::srvBusiness(): Finishing").size());
  EXPECT_EQ(std::vector<std::string>{"A/1"}, toDeliveryCheck());
}

TEST_F(TapeRetrieveTest, RestartHandsOnRequestedRowsWithoutAskingAgain) {
  insertRequest(db(), "A", 1, "", ReplicationRequest::Requested);
  insertRequest(db(), "Z", 0, "",
                ReplicationRequest::Requested);  // never deliverable: its key has no version
  insertRequest(db(), "P", 1, "", ReplicationRequest::Pending);
  // Start-up reads the rows left by an earlier run: Requested A/1 goes straight to the delivery
  // check, Z without a version is refused, and Pending P is left alone, since its message has to
  // come through the input queue.
  request_.initBusiness();
  EXPECT_EQ(std::vector<std::string>{"A/1"}, toDeliveryCheck());
  EXPECT_TRUE(requestFiles().empty());
  EXPECT_EQ("2|", status("A"));
  EXPECT_EQ("-1|File Version must be specified for a SA->PA Replication Request", status("Z"));
  EXPECT_EQ("1|", status("P"));
  EXPECT_TRUE(log_.has(
      "TlReqTask::restore(): Found Replication Request marked as \"Requested\": A/1. Restoring "
      "previous status."));

  // Ready rows are picked up by the delivery check's start-up and go on to the restore queue,
  // although no delivered file was placed here.
  insertRequest(db(), "R", 4, "", ReplicationRequest::Ready);
  check_.initBusiness();
  EXPECT_EQ(std::vector<std::string>{"R/4"}, toRestore());
}

TEST_F(TapeRetrieveTest, DeliveredFilesBecomeReadyAndUndeliverableOnesError) {
  // The vault holds A and ABC_1.fits but not C, so the simulator delivers two files and refuses
  // the third.
  placeFile(env().vault() + "/A##1", "tape copy of A");
  placeFile(env().vault() + "/ABC_1.fits##2", "tape copy of ABC");
  request_.initBusiness();
  check_.initBusiness();
  requested("A", 1);
  requested("ABC_1.fits", 2);
  requested("C", 3);
  request_.srvBusiness();
  check_.srvBusiness();  // nothing delivered yet: all stay outstanding
  // Three requests with two keys each make six: the delivery path and the global key, as the next
  // two lines show for A.
  EXPECT_EQ(6u, check_.morwickRetrieveReqs().size());
  EXPECT_TRUE(check_.morwickRetrieveReqs().count(env().outDir() + "/A##1") == 1);
  EXPECT_TRUE(check_.morwickRetrieveReqs().count("A##1") == 1);
  EXPECT_TRUE(toRestore().empty());

  ASSERT_EQ(0, TapeSystemSim::runOnce(env().base()));
  ASSERT_EQ("tape copy of A", testsupport::readFile(env().outDir() + "/A##1"));
  check_.srvBusiness();

  EXPECT_EQ((std::vector<std::string>{"A/1", "ABC_1.fits/2"}), toRestore());
  for (RepReqMsg* msg : restoring_) EXPECT_EQ(ReplicationRequest::Ready, msg->repReq().statusId());
  EXPECT_EQ("3|", status("A"));
  EXPECT_EQ("3|", status("ABC_1.fits"));
  EXPECT_EQ("-1|Error requesting file from morwick: ERR NOT_IN_VAULT C##3 undeliverable",
            status("C"));
  EXPECT_TRUE(check_.morwickRetrieveReqs().empty());
  EXPECT_TRUE(check_.getRepReqMap().empty());
  // The one request file has become two, one for the refusal and one for the deliveries. "ERR"
  // sorts ahead of "done" because capitals come first in ASCII.
  const std::vector<std::string> files = requestFiles();
  ASSERT_EQ(2u, files.size());
  EXPECT_TRUE(std::regex_match(files[0], std::regex(".*\\.req\\.ERR\\.done"))) << files[0];
  EXPECT_TRUE(std::regex_match(files[1], std::regex(".*\\.req\\.done"))) << files[1];

  // The list keeps its two messages from before, so a count of 2 means this pass handed nothing on
  // again.
  check_.srvBusiness();
  EXPECT_EQ(2u, toRestore().size());
}

TEST_F(TapeRetrieveTest, DeliveryCheckRegistersARequestOnce) {
  check_.initBusiness();
  enqueue(check_.msgInputQueue(), message("A", 3, "", ReplicationRequest::Requested));
  // The same request again: both messages collapse into one entry, A_3, with its two lookup keys.
  enqueue(check_.msgInputQueue(), message("A", 3, "", ReplicationRequest::Requested));
  check_.srvBusiness();
  EXPECT_EQ(2u, check_.morwickRetrieveReqs().size());
  EXPECT_EQ(1u, check_.getRepReqMap().size());
  EXPECT_NE(nullptr, check_.getRepReq("A_3"));

  insertRequest(db(), "A", 3, "", ReplicationRequest::Requested);
  placeFile(env().outDir() + "/A##3", "delivered by hand");
  check_.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"A/3"}, toRestore());
  EXPECT_EQ("3|", status("A"));
}

// Each stage's status update is refused once: it is recorded at the retry, before
// the request moves on, and neither the tape request nor the restore is repeated.
TEST_F(TapeRetrieveTest, ARefusedStatusUpdateIsTriedAgainBeforeTheRequestMovesOn) {
  placeFile(env().vault() + "/A##1", "tape copy of A");
  request_.initBusiness();
  check_.initBusiness();
  requested("A", 1);
  // The first update to Requested fails and is repeated inside the same pass, so the row is right
  // when srvBusiness returns and just one request file exists.
  db().failNext("SET status_id = 2", 1205, 13);
  request_.srvBusiness();
  EXPECT_EQ("2|", status("A"));
  EXPECT_EQ(1u, requestFiles().size());
  EXPECT_EQ(1u, toDeliveryCheck().size());
  // Looking at the queue took the message out, so it is put back for the check. Clearing the list
  // drops the fixture's hold on a message the check now has.
  for (RepReqMsg* msg : checking_) check_.msgInputQueue().enqueue_tail(msg);
  checking_.clear();

  ASSERT_EQ(0, TapeSystemSim::runOnce(env().base()));
  db().failNext("SET status_id = 3", 1205, 13);
  check_.srvBusiness();
  EXPECT_EQ("3|", status("A"));
  ASSERT_EQ(std::vector<std::string>{"A/1"}, toRestore());
  // Removed from restoring_ so TearDown does not release a message that the restore task is about
  // to handle.
  RepReqMsg* const ready = restoring_[0];
  restoring_.clear();

  // Counts the archive server's logged requests that name file A, to show that the retry repeats
  // the status update and not the restore.
  const auto restores = [] {
    int n = 0;
    for (const std::string& line : env().kesmo().requests())
      if (line.find("file_id=A") != std::string::npos) ++n;
    return n;
  };
  const int restoresBefore = restores();
  db().failNext("SET status_id = 5", 1205, 13);
  restore_.serve(1);
  enqueue(restore_.msgInputQueue(), ready);
  ASSERT_TRUE(waitFor([&] { return !toReport().empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ("5|", status("A")) << "recorded before it was passed on";
  EXPECT_EQ(restoresBefore + 1, restores());
  for (const char* stage : {"TlReqTask", "TlFileAvailChkTask", "KestRestoreTask"}) {
    EXPECT_TRUE(log_.has(std::string(stage) +
                         "::srvBusiness(): Could not record the status of Replication Request: "
                         "A/1. Trying again in 0s ..."))
        << stage;
  }
}

TEST_F(TapeRetrieveTest, DeliveredFileIsRestoredIntoTheArchiveAndDeleted) {
  // A row left at Replicated needs no second restore, so start-up sends R/1 straight to the report
  // queue. It comes out ahead of A/2, which arrives as a message.
  insertRequest(db(), "R", 1, "", ReplicationRequest::Replicated);  // restored, not yet reported
  insertRequest(db(), "A", 2, "", ReplicationRequest::Ready);
  const std::string source = env().outDir() + "/A##2";
  placeFile(source, "tape copy of A");
  restore_.serve(1);
  enqueue(restore_.msgInputQueue(), message("A", 2, "", ReplicationRequest::Ready));
  ASSERT_TRUE(waitFor([&] { return status("A") == "5|"; }, std::chrono::seconds(20)))
      << status("A");
  // Deletion is waited for separately: seeing 5 in the row does not mean the file is gone yet.
  ASSERT_TRUE(waitFor([&] { return !exists(source); }, std::chrono::seconds(5)));

  EXPECT_EQ((std::vector<std::string>{"R/1", "A/2"}), toReport());
  for (RepReqMsg* msg : reported_)
    EXPECT_EQ(ReplicationRequest::Replicated, msg->repReq().statusId());
  EXPECT_EQ("tape copy of A", testsupport::readFile(env().kesmo().root() + "/KEST01/A/2/A"));
  EXPECT_EQ(env().base() + "/out", restore_.tlOutputDir());
  EXPECT_TRUE(log_.has("Executing KEST RESTORE Command on source file: " + source +
                       ". File ID: A, File Version: 2"));
  EXPECT_TRUE(
      log_.has("KestRestoreTask::srvBusiness(): Successful TL to KEST data restoring: A/2. Setting "
               "status to "
               "\"Replicated\". Status: 0"));
}

TEST_F(TapeRetrieveTest, RefusedRestoreIsTriedAgainUntilTheArchiveTakesIt) {
  env().kesmo().refuse("B");
  insertRequest(db(), "B", 1, "", ReplicationRequest::Ready);
  const std::string source = env().outDir() + "/B##1";
  placeFile(source, "tape copy of B");
  restore_.serve(1);
  enqueue(restore_.msgInputQueue(), message("B", 1, "", ReplicationRequest::Ready));
  const std::string failure =
      "Unsuccessful TL to KEST data restoring: B/1. Setting status to \"Error\". Status: ";
  // Two failures prove that a refused restore is repeated. The text stops before the status
  // number, so only the leading part is matched.
  ASSERT_TRUE(
      waitFor([&] { return log_.matching(failure).size() >= 2; }, std::chrono::seconds(20)));
  // The Error row follows the log line of its attempt.
  EXPECT_TRUE(
      waitFor([&] { return status("B").find("-1|" + failure) == 0; }, std::chrono::seconds(5)))
      << status("B");
  // The delivered file has to survive a failure, because the next attempt reads it again.
  EXPECT_TRUE(exists(source));
  EXPECT_TRUE(toReport().empty());

  env().kesmo().clear();
  ASSERT_TRUE(waitFor([&] { return status("B")[0] == '5'; }, std::chrono::seconds(20)))
      << status("B");
  EXPECT_EQ(0u, status("B").find("5|" + failure)) << "the last failure text stays";
  ASSERT_TRUE(waitFor([&] { return !exists(source); }, std::chrono::seconds(5)));
  EXPECT_EQ(std::vector<std::string>{"B/1"}, toReport());
}

TEST_F(TapeRetrieveTest, RestoreSourceMustStayInTheDeliveryDirectory) {
  insertRequest(db(), "../victim", 2, "", ReplicationRequest::Ready);
  // With outDir() ending in /out/TESTCLIENT, the name "../victim##2" would lead one level up to
  // exactly this file. It must still exist after the refusal, as a successful restore deletes its
  // source.
  const std::string outside = env().base() + "/out/victim##2";
  placeFile(outside, "not a delivery");
  restore_.serve(1);
  enqueue(restore_.msgInputQueue(), message("../victim", 2, "", ReplicationRequest::Ready));
  ASSERT_TRUE(waitFor([&] { return status("../victim")[0] == '-'; }, std::chrono::seconds(20)));
  EXPECT_EQ(
      "-1|Refusing Replication Request: ../victim/2: its file id contains \"/\" and cannot name a "
      "file of the tape "
      "system",
      status("../victim"));
  EXPECT_TRUE(exists(outside));
  EXPECT_TRUE(toReport().empty());
}

}  // namespace
