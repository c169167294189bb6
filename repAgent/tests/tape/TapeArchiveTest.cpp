// The archive-to-tape road at task level: the ingestion task against the archive
// server stand-in and the tape system's directory, the status task against the tape
// simulator's answers, the restart paths and the requests that must wait or be
// refused. Passes are driven from the test thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "Kest2TlIngTask.h"
#include "LogCapture.h"
#include "MorwickArchiveRequest.h"
#include "TapeEnv.h"
#include "TapeSystemSim.h"
#include "TlIngStatusTask.h"
#include "TolmarEx.h"

namespace {

using namespace testsupport;

const char* const DISK = "KEST01";

// The two tasks form a chain: ingestion_ hands its messages to status_, which passes finished ones
// to reportQueue_. No thread runs, so a message moves on only when a test calls srvBusiness. The
// map of pending requests belongs to the shared agent and is not rebuilt with the fixture.
class TapeArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { env().reset(); }
  // Messages end in one of two places, the report queue or the status task's map, and both are
  // released here. The keys are copied first because the loop removes entries from the map it
  // would otherwise walk through.
  void TearDown() override {
    releaseAll(reported_);
    std::vector<std::string> keys;
    status_.getRepReqKeys(keys);
    for (const std::string& key : keys) {
      RepReqMsg* held = status_.getRepReq(key);
      status_.removeRepReqEntry(key);
      held->release();
    }
  }

  static TapeEnv& env() { return TapeEnv::get(); }
  static testsupport::DbServer& db() { return env().db(); }
  // Shared by both tasks: the ingestion task adds an entry when a file is handed to the tape
  // system, and the status task removes it when the answer is settled.
  static MorwickArchReqsMap& pending() { return env().agent().yelmArchReqMap(); }
  static std::string staged(const std::string& globalKey) { return env().in() + "/" + globalKey; }
  // The tape system answers with a file named after the label: for F##3 this is F##3.lab.OK, or
  // F##3.lab.ERR for a refusal.
  static std::string okFile(const std::string& globalKey) {
    return env().usr() + "/" + globalKey + ".lab.OK";
  }
  static std::string errFile(const std::string& globalKey) {
    return env().usr() + "/" + globalKey + ".lab.ERR";
  }

  // File F version 3 in the archive and in the queue, Pending, as the monitor left it.
  void archiveRequest(const std::string& fileId = "F", int version = 3, bool sourceRow = true) {
    env().kesmo().addFile(DISK, fileId, version, fileId + ".fits", "payload of " + fileId);
    insertRequest(db(), fileId, version, DISK, ReplicationRequest::Pending);
    // Recording the tape copy needs this row as its source. Tests leave it out to make that
    // transaction fail.
    if (sourceRow) insertKestFile(db(), fileId, version, DISK);
    enqueue(ingestion_.msgInputQueue(), message(fileId, version, DISK));
  }
  // The start-up work of both tasks, as their threads do it before the first pass.
  void start() {
    ingestion_.initBusiness();
    status_.initBusiness();
  }
  std::vector<RepReqMsg*>& reported() {
    // The queue is drained into reported_, so the result covers the whole test so far and not just
    // the news since the last call. The messages stay owned by the fixture until TearDown.
    std::vector<RepReqMsg*> more = takeAll(reportQueue_);
    reported_.insert(reported_.end(), more.begin(), more.end());
    return reported_;
  }
  // The ingestion task's own queue and what it handed to the status task.
  size_t waitingForRetry() { return ingestion_.msg_queue()->message_count(); }
  size_t handedToStatus() { return status_.msg_queue()->message_count(); }

  // The order of these members matters, as each is built from the one before: status_ needs
  // reportQueue_, and ingestion_ needs the input queue of status_.
  MsgQueue reportQueue_;
  TlIngStatusTask status_{env().agent(), reportQueue_};
  Kest2TlIngTask ingestion_{env().agent(), status_.msgInputQueue()};
  std::vector<RepReqMsg*> reported_;
  testsupport::LogCapture log_;
};

TEST_F(TapeArchiveTest, FileGoesToTheTapeSystemAndItsCopyIsRecordedOnTheTapeVolume) {
  start();
  archiveRequest();
  ingestion_.srvBusiness();

  EXPECT_EQ("payload of F", testsupport::readFile(staged("F##3")));
  const std::string label = testsupport::readFile(staged("F##3") + ".lab");
  // The \\1 refers back to the first time, so start and end of the duration must be the same
  // moment. The label names the full path of the staged file and gives the archive disk as the
  // virtual volume.
  const std::regex expected(
      "\\[LABELFILE\\]\nlabelfile_version \\| 2\\.0\n\\[CONTEXT\\]\ntop_level \\| TESTCTX\n"
      "\\[ARCHIVE_OBJECT\\]\nobject \\| TESTCTX\n"
      "time_duration \\| (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d) \\| \\1\nglobal_key \\| "
      "F##3\n"
      "\\[ARCHIVE_OBJECT_ATTRIBUTES\\]\nfilename \\| " +
      staged("F##3") + "\nvirtual_volume \\| KEST01\n\n");
  EXPECT_TRUE(std::regex_match(label, expected)) << label;
  // The fetch directory is empty because the file has been moved on into the staging area.
  EXPECT_TRUE(testsupport::entryNames(env().in() + "/.Kest2TlIngTask").empty());
  // Status 4 is Replicating: the tape system has the file but has not answered yet.
  EXPECT_EQ(std::vector<std::string>{"4|"}, requestRows(db(), "F"));
  EXPECT_EQ(1u, pending().size());
  // An entry can be found by its answer file, as here, or by its global key, as the restart test
  // does.
  EXPECT_NE(nullptr, pending().fileConcerned(okFile("F##3")));
  EXPECT_EQ(1u, handedToStatus());
  EXPECT_TRUE(log_.has(
      "Kest2TlIngTask::srvBusiness(): Ingestion file with ID: F into the TL. Request: KEST01/F/3"));
  EXPECT_TRUE(log_.has("Kest2TlIngTask::srvBusiness(): Finishing"));

  // Runs the simulator to its end before returning, so the answer can be checked without waiting.
  ASSERT_EQ(0, TapeSystemSim::runOnce(env().base()));
  ASSERT_TRUE(exists(okFile("F##3")));
  EXPECT_EQ("payload of F", testsupport::readFile(env().vault() + "/F##3"));
  status_.srvBusiness();

  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
  // The tape copy is a second row beside the archive's own, which must stay.
  EXPECT_EQ((std::vector<std::string>{"F|3|KEST01", "F|3|TAPE01"}), kestFileRows(db(), "F"));
  ASSERT_EQ(1u, reported().size());
  EXPECT_EQ(ReplicationRequest::Replicated, reported()[0]->repReq().statusId());
  EXPECT_EQ(0u, pending().size());
  EXPECT_FALSE(exists(okFile("F##3")));
  EXPECT_TRUE(log_.has("INFO  [ "));
  EXPECT_TRUE(log_.has(
      "TlIngStatusTask::srvBusiness(): Successful TL ingestion: KEST01/F/3. Setting status to "
      "\"Replicated\". Status: OK F##3 archived on volume KEST01"));
}

TEST_F(TapeArchiveTest, ARefusedReplicatingUpdateIsTriedAgainWithoutASecondFetch) {
  start();
  archiveRequest();
  // Makes the first update to Replicating fail, at a point where the file has already been
  // fetched.
  db().failNext("SET status_id = 4", 1205, 13);
  // The archive server lives as long as the suite: only this test's requests count.
  const size_t before = env().kesmo().requests().size();
  ingestion_.srvBusiness();
  // The update was repeated within the same pass. Putting the whole request back would have
  // fetched the file a second time.
  EXPECT_EQ(std::vector<std::string>{"4|"}, requestRows(db(), "F"));
  const auto requests = env().kesmo().requests();
  int fetches = 0;
  // Starts at the count taken before the pass, so requests of earlier tests for the same file id
  // are left out.
  for (size_t i = before; i < requests.size(); ++i)
    if (requests[i].find("file_id=F") != std::string::npos) ++fetches;
  EXPECT_EQ(1, fetches);
  EXPECT_EQ(0u, waitingForRetry());
  EXPECT_EQ(1u, handedToStatus());
  EXPECT_TRUE(
      log_.has("Kest2TlIngTask::srvBusiness(): Could not record the status of Replication "
               "Request: KEST01/F/3. Trying again in 0s ..."));
}

TEST_F(TapeArchiveTest, OkAnswerWaitsWithItsFileUntilTheTapeCopyIsRecorded) {
  start();
  archiveRequest("F", 3, false);  // no archive file row to copy: the transaction fails
  ingestion_.srvBusiness();
  ASSERT_EQ(0, TapeSystemSim::runOnce(env().base()));
  status_.srvBusiness();

  // The tape copy and the new status stand or fall together: without the copy the request must not
  // become Replicated.
  EXPECT_EQ(std::vector<std::string>{"4|"}, requestRows(db(), "F"));
  EXPECT_TRUE(kestFileRows(db(), "F").empty());
  EXPECT_TRUE(reported().empty());
  // Map entry and answer file are what the next pass works from. If either went before the rows
  // were written, the answer would be lost.
  EXPECT_EQ(1u, pending().size());
  EXPECT_TRUE(exists(okFile("F##3")));
  EXPECT_TRUE(
      log_.has("TlIngStatusTask::srvBusiness(): Error setting Replication Request KEST01/F/3 to "
               "successful"));

  // Only the missing row is supplied. The tape system is not run again and no new message is sent,
  // so the second pass succeeds from what was kept.
  insertKestFile(db(), "F", 3, DISK);
  status_.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
  EXPECT_EQ((std::vector<std::string>{"F|3|KEST01", "F|3|TAPE01"}), kestFileRows(db(), "F"));
  ASSERT_EQ(1u, reported().size());
  EXPECT_EQ(0u, pending().size());
  EXPECT_FALSE(exists(okFile("F##3")));
}

TEST_F(TapeArchiveTest, ErrorAnswerIsClosedOnceTheErrorRowIsWritten) {
  start();
  archiveRequest();
  ingestion_.srvBusiness();
  ASSERT_EQ(0, TapeSystemSim::runOnce(env().base(), {"--fail-key", "F##3"}));
  ASSERT_TRUE(exists(errFile("F##3")));
  const std::string text =
      "Unsuccessful TL ingestion: KEST01/F/3. Setting status to \"Error\". Error: ERR F##3 "
      "archiving refused for "
      "this key";

  // Armed after the ingestion pass, so the failure meets the status task's attempt to write the
  // error row.
  db().failNext("SET status_id = -1", 1205, 13);
  status_.srvBusiness();
  EXPECT_TRUE(log_.has("TlIngStatusTask::srvBusiness(): " + text));
  EXPECT_TRUE(
      log_.has("TlIngStatusTask::srvBusiness(): Error setting Replication Request to error in DB: "
               "KEST01/F/3"));
  EXPECT_EQ(std::vector<std::string>{"4|"}, requestRows(db(), "F"));
  EXPECT_TRUE(reported().empty());
  EXPECT_EQ(1u, pending().size());
  EXPECT_TRUE(exists(errFile("F##3")));
  // The staged file is kept as well: nothing is cleaned up while the database does not yet show
  // the error.
  EXPECT_TRUE(exists(staged("F##3")));

  status_.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"-1|" + text}, requestRows(db(), "F"));
  // One message, although the answer was handled twice: the first attempt reported nothing.
  ASSERT_EQ(1u, reported().size());
  EXPECT_EQ(ReplicationRequest::Error, reported()[0]->repReq().statusId());
  EXPECT_EQ(text, reported()[0]->repReq().message());
  EXPECT_EQ(0u, pending().size());
  // After a refusal the agent clears away the data file, its label and the answer itself.
  for (const std::string& gone : {staged("F##3"), staged("F##3") + ".lab", errFile("F##3")}) {
    EXPECT_FALSE(exists(gone)) << gone;
  }
  // Just the archive's own row remains, with no tape copy beside it.
  EXPECT_TRUE(kestFileRows(db(), "F").size() == 1);
}

TEST_F(TapeArchiveTest, RequestsTheTapeSystemCannotTakeAreRefused) {
  const std::string invalid =
      "Disk ID, File ID and File Version must be specified for a PA->SA Replication Request";
  // The global key is file id, "##" and version, and it serves as a file name. An id containing
  // "##" could be split in two ways, while "/" and ".." would lead out of the directory. The disk
  // id has to pass the slash check too.
  struct Case {
    std::string fileId;
    int version;
    std::string disk;
    std::string message;
  } cases[] = {
      {"V0", 0, DISK, invalid},
      {"ND", 3, "", invalid},
      {"A##B", 3, DISK,
       "Refusing Replication Request: KEST01/A##B/3: its file id contains \"##\" and cannot name a "
       "file of the tape "
       "system"},
      {"a/b", 3, DISK,
       "Refusing Replication Request: KEST01/a/b/3: its file id contains \"/\" and cannot name a "
       "file of the tape "
       "system"},
      {"..", 3, DISK,
       "Refusing Replication Request: KEST01/../3: its file id is \"..\" and cannot name a file of "
       "the tape system"},
      {"G", 3, "a/b",
       "Refusing Replication Request: a/b/G/3: its disk id contains \"/\" and cannot name a file "
       "of the tape system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId);
    // No file is put into the archive, so the refusal has to come before the fetch, which would
    // fail with another message.
    insertRequest(db(), c.fileId, c.version, c.disk, ReplicationRequest::Pending);
    enqueue(ingestion_.msgInputQueue(), message(c.fileId, c.version, c.disk));
    // A refusal is final: the pass goes on without an exception and the request is not queued
    // again, unlike after a failed fetch.
    EXPECT_NO_THROW(ingestion_.srvBusiness());
    EXPECT_EQ(std::vector<std::string>{"-1|" + c.message}, requestRows(db(), c.fileId));
    EXPECT_TRUE(log_.has("Kest2TlIngTask::srvBusiness(): " + c.message));
  }
  // A refusal without a version leaves the file's other requests alone.
  insertRequest(db(), "W", 2, DISK, ReplicationRequest::Replicating);
  // Both rows share file id and disk. An update that ignored the version would turn the
  // Replicating row into an error as well.
  insertRequest(db(), "W", 0, DISK, ReplicationRequest::Pending);
  enqueue(ingestion_.msgInputQueue(), message("W", 0, DISK));
  ingestion_.srvBusiness();
  std::vector<std::string> rows = requestRows(db(), "W");
  // Sorting removes the dependence on the order of the rows; "-1|" comes before "4|" because the
  // minus sign sorts before digits.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ((std::vector<std::string>{"-1|" + invalid, "4|"}), rows);
  EXPECT_TRUE(log_.has("ERROR [ "));
  EXPECT_EQ(0u, handedToStatus());
  EXPECT_EQ(0u, waitingForRetry());
  EXPECT_EQ(0u, pending().size());
  // Nothing was fetched or staged: the answer directory is the only entry.
  EXPECT_EQ(std::vector<std::string>{".usr"}, testsupport::entryNames(env().in()));
}

TEST_F(TapeArchiveTest, FailedFetchKeepsTheRowPendingAndTheRequestQueued) {
  // The archive server is given no such file, so the fetch has to fail.
  insertRequest(db(), "M", 3, DISK, ReplicationRequest::Pending);
  enqueue(ingestion_.msgInputQueue(), message("M", 3, DISK));
  try {
    ingestion_.srvBusiness();
    FAIL() << "no exception";
  } catch (const TolmarEx& e) {
    // Only the beginning is compared, since the rest is the error text of the failed fetch.
    EXPECT_EQ(
        0u,
        e.msg_.find(
            "Kest2TlIngTask::srvBusiness(): Requesting file with ID/version: M/3 failed. Error: "))
        << e.msg_;
  }
  const std::vector<std::string> rows = requestRows(db(), "M");
  ASSERT_EQ(1u, rows.size());
  // The row keeps status 1, Pending, and takes the error text as its message, so the reason is
  // visible while the request waits.
  EXPECT_EQ(0u, rows[0].find("1|Requesting file with ID/version: M/3 failed. Error: ")) << rows[0];
  // The request is back in the task's own queue, where a later pass takes it up again. The
  // exception tells the caller that this pass failed.
  EXPECT_EQ(1u, waitingForRetry());
  EXPECT_EQ(0u, handedToStatus());
  EXPECT_TRUE(
      log_.has("Kest2TlIngTask::srvBusiness(): Error retrieving file: KEST01/M/3 from KEST."));
  EXPECT_TRUE(log_.has("File exists: 0. Expected Staging File: " + staged("M##3")));
}

TEST_F(TapeArchiveTest, StagingAreaThatCannotBeQueriedCountsAsFull) {
  const std::string missing = env().root() + "/no-such-tape";
  // The task takes its base directory when it is built, so the wrong value is in force only around
  // the constructor and is put back before any other task can read it.
  env().overrideSettings({{"morwick", {{"BaseDirectory", missing}}}});
  Kest2TlIngTask elsewhere(env().agent(), status_.msgInputQueue());
  env().overrideSettings({{"morwick", {{"BaseDirectory", env().base()}}}});

  insertRequest(db(), "F", 3, DISK, ReplicationRequest::Pending);
  enqueue(elsewhere.msgInputQueue(), message("F", 3, DISK));
  try {
    elsewhere.srvBusiness();
    FAIL() << "no exception";
  } catch (const TolmarEx& e) {
    // Free space that cannot be determined counts as 0 MB, which is below the 1024 MB required.
    EXPECT_EQ("Kest2TlIngTask::srvBusiness(): Not enough space in TL staging area", e.msg_);
  }
  EXPECT_TRUE(log_.has("Error requesting status of staging area: " + missing + "/in"));
  EXPECT_TRUE(log_.has("Available space/required space (MB): 0.000/1024.000"));
  EXPECT_EQ(1u, elsewhere.msg_queue()->message_count());
  // Nothing was fetched yet, and the row stays Pending with an empty message, unlike after a
  // failed fetch.
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), "F"));
  EXPECT_EQ(0u, handedToStatus());
}

TEST_F(TapeArchiveTest, LabelThatCannotBeWrittenPutsTheRequestBack) {
  ingestion_.initBusiness();
  // A directory under this name keeps the label from being written, at a point where the data file
  // has already been fetched.
  std::filesystem::create_directories(staged("F##3") +
                                      ".lab.tmp");  // the label's temporary name is taken
  archiveRequest();
  try {
    ingestion_.srvBusiness();
    FAIL() << "no exception";
  } catch (const TolmarEx& e) {
    EXPECT_EQ(0u, e.msg_.find("Kest2TlIngTask::srvBusiness(): Handing file " + staged("F##3") +
                              " to the TL failed. "))
        << e.msg_;
  }
  EXPECT_EQ(1u, waitingForRetry());
  EXPECT_EQ(0u, handedToStatus());
  EXPECT_EQ(0u, pending().size());
  // The data file is taken back, so the staging area does not keep data without a label.
  EXPECT_FALSE(exists(staged("F##3")));
  const std::vector<std::string> rows = requestRows(db(), "F");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(0u, rows[0].find("1|Handing file " + staged("F##3") + " to the TL failed. Error: "))
      << rows[0];

  // With the obstacle gone, the request put back in the queue goes through without being sent
  // again.
  std::filesystem::remove(staged("F##3") + ".lab.tmp");
  ingestion_.srvBusiness();
  EXPECT_EQ(1u, handedToStatus());
  EXPECT_EQ(1u, pending().size());
  // Only the status is compared, which leaves open whether the row still carries the earlier error
  // text.
  EXPECT_EQ(0u, requestRows(db(), "F")[0].find("4|"));
}

TEST_F(TapeArchiveTest, SimulatedTapeSystemAnswersOkByItself) {
  start();
  // Unlike the base directory, this setting takes effect after the task is built and started, so
  // it has to be in force during the pass and is reset right after it.
  env().overrideSettings({{"morwick", {{"SimulMorwick", "1"}}}});
  archiveRequest();
  ingestion_.srvBusiness();
  env().overrideSettings({{"morwick", {{"SimulMorwick", "0"}}}});

  const std::string text = "Archived file with Global Key: F##3, filename: " + staged("F##3");
  EXPECT_EQ(text, testsupport::readFile(okFile("F##3")));
  // Data file and label are gone as if the tape system had taken them, and the answer has no
  // temporary file left beside it.
  EXPECT_FALSE(exists(staged("F##3")));
  EXPECT_FALSE(exists(staged("F##3") + ".lab"));
  EXPECT_FALSE(exists(okFile("F##3") + ".tmp"));
  EXPECT_TRUE(
      log_.has("Kest2TlIngTask::srvBusiness(): Simulating generation of morwick OK Status File: " +
               okFile("F##3")));

  // The status task treats the simulated answer like a real one and puts its text at the end of
  // the log line.
  status_.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
  EXPECT_EQ((std::vector<std::string>{"F|3|KEST01", "F|3|TAPE01"}), kestFileRows(db(), "F"));
  EXPECT_TRUE(log_.has(
      "Successful TL ingestion: KEST01/F/3. Setting status to \"Replicated\". Status: " + text));
}

TEST_F(TapeArchiveTest, RestartReentersReplicatingRowsAndReportsReplicatedOnes) {
  // One row for each way a restart can go: F is entered again, X##Y is refused for its id, G only
  // needs its report, and P is left for the normal queue.
  insertRequest(db(), "F", 3, DISK, ReplicationRequest::Replicating);
  insertRequest(db(), "X##Y", 2, DISK, ReplicationRequest::Replicating);
  insertRequest(db(), "G", 1, DISK, ReplicationRequest::Replicated);
  insertRequest(db(), "P", 1, DISK, ReplicationRequest::Pending);
  insertKestFile(db(), "F", 3, DISK);

  ingestion_.initBusiness();
  EXPECT_EQ(1u, handedToStatus());
  ASSERT_EQ(1u, pending().size());
  // The map was empty, so the entry is rebuilt from the row alone: the global key F##3 from id and
  // version, and the four paths from the key.
  MorwickArchiveRequest* entry = pending().fileConcerned("F##3");
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(DISK, entry->getVirtualVolId());
  EXPECT_EQ(staged("F##3"), entry->getDataFile());
  EXPECT_EQ(staged("F##3") + ".lab", entry->getLabelFile());
  EXPECT_EQ(okFile("F##3"), entry->getOkStatFile());
  EXPECT_EQ(errFile("F##3"), entry->getErrStatFile());
  EXPECT_TRUE(log_.has(
      "Kest2TlIngTask::restore(): Restoring morwick pending ingestion entry. Disk ID: |KEST01|, "
      "Global Key: |F##3|, Staging File: |" +
      staged("F##3") + "|"));
  EXPECT_EQ(std::vector<std::string>{"4|"}, requestRows(db(), "F"));
  // The checks on ids hold for restored rows too; such a key could not be matched to an answer
  // later.
  EXPECT_EQ(0u,
            requestRows(db(), "X##Y")[0].find("-1|Refusing Replication Request: KEST01/X##Y/2"));
  EXPECT_EQ(std::vector<std::string>{"1|"}, requestRows(db(), "P"));

  // The restart is shared out: the ingestion task takes the rows with status 4, and the status
  // task passes those with status 5 on to the report.
  status_.initBusiness();
  ASSERT_EQ(1u, reported().size());
  EXPECT_EQ("KEST01/G/1", reported()[0]->repReq().genKey("/"));
  EXPECT_EQ(TAPE_VOLUME, status_.trgDiskId());

  // The answer is placed by hand; the restored entry and message are enough to close the request.
  placeFile(okFile("F##3"), "OK after the restart");
  status_.srvBusiness();
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
  // The list still holds G from the start-up, so F is the second message.
  ASSERT_EQ(2u, reported().size());
  EXPECT_EQ("KEST01/F/3", reported()[1]->repReq().genKey("/"));
}

TEST_F(TapeArchiveTest, StatusTaskMatchesAnswersToTheMessagesItHolds) {
  status_.initBusiness();
  // An empty shared map asks nothing of the tape system (its directory is gone here).
  std::filesystem::remove_all(env().usr());
  enqueue(status_.msgInputQueue(), message("E", 1, DISK, ReplicationRequest::Replicating));
  // The message is taken from the queue and held even though there is no answer to look for. Its
  // key joins disk, id and version with underscores.
  EXPECT_NO_THROW(status_.srvBusiness());
  EXPECT_TRUE(log_.has("TlIngStatusTask::svc(): repAgent().yelmArchReqMap().size(): 0"));
  EXPECT_NE(nullptr, status_.getRepReq("KEST01_E_1"));
  std::filesystem::create_directories(env().usr());

  // An answer whose message has not come yet stays; a key that cannot be split is
  // dropped without holding up the others.
  for (const std::string& key : {std::string("F##3"), std::string("A##B##3")}) {
    // The entries are added by hand without a message to the status task, as if the answer had
    // overtaken it. A##B##3 contains the separator twice and cannot be split into id and version.
    MorwickArchiveRequest request(DISK, key, staged(key));
    pending().addEntry(request);
    placeFile(okFile(key), "OK " + key);
  }
  insertRequest(db(), "F", 3, DISK, ReplicationRequest::Replicating);
  insertKestFile(db(), "F", 3, DISK);
  status_.srvBusiness();
  EXPECT_TRUE(log_.has("TlIngStatusTask::getRepReqMsg(): Illegal Global Key encountered: A##B##3"));
  EXPECT_TRUE(
      log_.has("TlIngStatusTask::srvBusiness(): morwick OK Status Object not found as expected!"));
  // The entry with the bad key is gone, while F waits with its answer file. The held message E
  // matches neither.
  EXPECT_EQ(1u, pending().size());
  EXPECT_NE(nullptr, pending().fileConcerned("F##3"));
  EXPECT_TRUE(exists(okFile("F##3")));
  EXPECT_TRUE(reported().empty());

  // Two messages of one key: the first is held, the second goes nowhere.
  enqueue(status_.msgInputQueue(), message("F", 3, DISK, ReplicationRequest::Replicating));
  enqueue(status_.msgInputQueue(), message("F", 3, DISK, ReplicationRequest::Replicating));
  // The previous pass logged errors on purpose; from here on only the next one counts.
  log_.clear();
  status_.srvBusiness();
  EXPECT_FALSE(log_.has("ERROR [ "));
  // A single report shows that the second message of the same key was dropped and did not replace
  // or follow the first.
  ASSERT_EQ(1u, reported().size());
  EXPECT_EQ("KEST01/F/3", reported()[0]->repReq().genKey("/"));
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
  EXPECT_EQ(0u, pending().size());
  EXPECT_EQ(nullptr, status_.getRepReq("KEST01_F_3"));
  // E has had no answer and must still be held, whatever happens to other keys.
  EXPECT_NE(nullptr, status_.getRepReq("KEST01_E_1"));

  // Answered once, the same request can come again and is answered anew.
  enqueue(status_.msgInputQueue(), message("F", 3, DISK, ReplicationRequest::Replicating));
  // The state before the first answer is set up again by hand: message, map entry, answer file,
  // status 4 and no tape copy. Any trace of F left in the task would keep the second round from
  // finishing.
  MorwickArchiveRequest again(DISK, "F##3", staged("F##3"));
  pending().addEntry(again);
  placeFile(okFile("F##3"), "OK again");
  db().query(std::string("update ") + testsupport::QUEUE_TABLE +
             " set status_id = 4 where file_id = 'F'");
  db().query(std::string("delete from ") + testsupport::FILES_TABLE + " where disk_id = 'TAPE01'");
  status_.srvBusiness();
  // The count includes the first round, so two means one new report.
  EXPECT_EQ(2u, reported().size());
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "F"));
}

}  // namespace
