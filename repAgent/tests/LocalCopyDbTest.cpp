// The local copy task against the stand-in database and archive server: files
// arrive whole and decompressed by a rename; every failure is an Error row and a
// retry, never a Replicated row; ids that cannot name a file are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "Kest2LocalCopyTask.h"
#include "LogCapture.h"
#include "TasksEnv.h"
#include "TolmarEx.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Disk id under which these tests store their files on the archive server. Most requests leave the
// disk empty and still find the file; with unique naming the disk becomes part of the target name.
const char* const DISK = "KEST01";

// Runs one copy task by hand in the test's own thread: requestFile() fills its queue, a call of
// srvBusiness() serves one request, and sink_ receives what was delivered. Database, archive
// server and target directory belong to the shared TasksEnv. SetUp() clears the rows and the
// target directory but not the files added to the archive server, so a new test needs file ids of
// its own.
class LocalCopyDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearRequests(env().db());
    // Deliveries of an earlier test go, but the fetch directory, which lies inside the target
    // directory, stays.
    for (const std::string& name : entryNames(env().targetDir())) {
      if (name != ".REP_AGENT_MU_FC") fs::remove_all(env().targetDir() + "/" + name);
    }
    // Must come before the first srvBusiness(): the task takes its target directory from the
    // configuration here.
    copy_.initBusiness();
  }
  void TearDown() override {
    // Queues hand out raw pointers, and whoever takes a message has to release it. A test that
    // stops at a failed ASSERT can leave messages in either queue, so both are drained.
    std::vector<RepReqMsg*> left = takeAll(sink_);
    releaseAll(left);
    left = takeAll(copy_.msgInputQueue());
    releaseAll(left);
  }

  static TasksEnv& env() { return TasksEnv::get(); }
  static testsupport::DbServer& db() { return env().db(); }

  // A Pending row of the request and its message in the task's queue.
  void requestFile(const std::string& fileId, int version = 0, const std::string& disk = "") {
    // Row and message carry the same id, version and disk, so that the outcome of the message
    // lands in this row.
    insertRequest(db(), fileId, version, disk, ReplicationRequest::Pending);
    ReplicationRequest request(fileId);
    request.fileVersion(version);
    request.diskId(disk);
    request.statusId(ReplicationRequest::Pending);
    copy_.putBackInQueue(*copy_.newRepReq(request));
  }
  // The failure text of one failed call (which must throw).
  std::string failingPass() {
    try {
      copy_.srvBusiness();
    } catch (const TolmarEx& e) {
      // Returning here skips the ADD_FAILURE below, which is reached only when srvBusiness()
      // returns normally.
      return e.msg_;
    }
    ADD_FAILURE() << "the pass did not fail";
    return "";
  }
  std::string target(const std::string& name) const { return env().targetDir() + "/" + name; }
  std::vector<std::string> delivered() const {
    std::vector<std::string> names = entryNames(env().targetDir());
    names.erase(std::remove(names.begin(), names.end(), ".REP_AGENT_MU_FC"), names.end());
    return names;
  }

  // Declared before copy_, which gets it in its constructor: members are destroyed in reverse
  // order, so the queue outlives the task.
  MsgQueue sink_;
  Kest2LocalCopyTask copy_{env().agent(), sink_};
  // Built last, so the lines logged while copy_ is constructed are not captured.
  LogCapture log_;
};

TEST_F(LocalCopyDbTest, PlainAndCompressedFilesArriveWholeUnderTheArchiveName) {
  const std::string plain = "SIMPLE  =                    T plain frame";
  const std::string frame(20000, 'x');
  env().kesmo().addFile(DISK, "PLAIN", 1, "PLAIN.fits", plain);
  env().kesmo().addFile(DISK, "CMP", 1, "CMP.fits.Z", compressedBytes(env().root(), frame));
  requestFile("PLAIN");
  requestFile("CMP");
  // One pass serves one request, hence two calls for the two messages.
  copy_.srvBusiness();
  copy_.srvBusiness();

  EXPECT_EQ((std::vector<std::string>{"CMP.fits", "PLAIN.fits"}), delivered());
  EXPECT_EQ(plain, readFile(target("PLAIN.fits")));
  EXPECT_EQ(frame, readFile(target("CMP.fits")));
  EXPECT_TRUE(entryNames(env().fetchDir()).empty()) << "nothing stays in the fetch directory";
  // A row reads as status, bar, message text. 5 is Replicated; the success text travels in the
  // reported message only, and the row's text stays empty.
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "PLAIN"));
  EXPECT_EQ(std::vector<std::string>{"5|"}, requestRows(db(), "CMP"));

  std::vector<RepReqMsg*> reported = takeAll(sink_);
  ASSERT_EQ(2u, reported.size());
  EXPECT_EQ(ReplicationRequest::Replicated, reported[0]->repReq().statusId());
  EXPECT_EQ("Successfully delivered file for Replication Request: PLAIN. Target filename: " +
                target("PLAIN.fits"),
            reported[0]->repReq().message());
  EXPECT_EQ("Successfully delivered file for Replication Request: CMP. Target filename: " +
                target("CMP.fits"),
            reported[1]->repReq().message());
  releaseAll(reported);
  EXPECT_TRUE(
      log_.has("INFO  [ ") &&
      log_.has(
          "Kest2LocalCopyTask::srvBusiness(): Got Replication Request from queue. Request: CMP"));
}

TEST_F(LocalCopyDbTest, UniqueNamingNamesTheCopyAfterItsRequestKey) {
  // The setting is on only while this task is built and initialized, and is set back before the
  // ASSERT, because the environment is shared and a failed ASSERT leaves the test at once. The
  // task keeps the value it has read.
  env().overrideSettings({{"Tasks", {{"KESTToLocalUniqueName", "1"}}}});
  MsgQueue sink;
  Kest2LocalCopyTask unique(env().agent(), sink);
  unique.initBusiness();
  env().overrideSettings({{"Tasks", {{"KESTToLocalUniqueName", "0"}}}});
  ASSERT_TRUE(unique.uniqueName());

  const std::string frame(5000, 'u');
  const std::string compressed = compressedBytes(env().root(), frame);
  env().kesmo().addFile(DISK, "UNQ", 2, "UNQ.fits", "unique");
  env().kesmo().addFile(DISK, "UNZ", 1, "UNZ.fits.Z", compressed);
  // Version 2 comes with a disk and gives the full key KEST01_UNQ_2. Version 0 comes without one,
  // and the name shrinks to UNZ.
  for (const auto& r : {std::make_pair("UNQ", 2), std::make_pair("UNZ", 0)}) {
    insertRequest(db(), r.first, r.second, r.second > 0 ? DISK : "", ReplicationRequest::Pending);
    ReplicationRequest request(r.first);
    request.fileVersion(r.second);
    if (r.second > 0) request.diskId(DISK);
    unique.putBackInQueue(*unique.newRepReq(request));
    unique.srvBusiness();
  }
  EXPECT_EQ((std::vector<std::string>{"KEST01_UNQ_2", "UNZ"}), delivered());
  EXPECT_EQ("unique", readFile(target("KEST01_UNQ_2")));
  EXPECT_EQ(compressed, readFile(target("UNZ"))) << "a name without .Z is not decompressed";
  // This sink is local, so TearDown() does not drain it.
  std::vector<RepReqMsg*> reported = takeAll(sink);
  releaseAll(reported);
}

TEST_F(LocalCopyDbTest, FailedFetchesAreErrorRowsAndGoBackToTheQueue) {
  env().kesmo().addFile(DISK, "BADZ", 1, "BADZ.fits.Z", "this was never compressed");
  env().kesmo().addFile(DISK, "BLOCKED", 1, "BLOCKED.fits", "cannot be moved");
  // A directory that is not empty cannot be replaced by renaming a file onto it.
  fs::create_directories(target("BLOCKED.fits/inside"));  // the rename into place fails

  struct Case {
    const char* fileId;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"MISSING", "KESMO_ER_UNAVAIL_FILE"},
      {"BADZ", "post-processing of"},
      {"BLOCKED", "could not move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId);
    requestFile(c.fileId);
    const std::string text = failingPass();
    // The requests carry version 0, so the text names MISSING/0, for example, with no disk.
    const std::string prefix =
        std::string("Kest2LocalCopyTask::srvBusiness(): Requesting file with ID/version: ") +
        c.fileId + "/0 failed. Error: ";
    EXPECT_EQ(0u, text.find(prefix)) << text;
    EXPECT_NE(std::string::npos, text.find(c.errorPart)) << text;
    EXPECT_EQ(std::vector<std::string>{"-1|" + text}, requestRows(db(), c.fileId));
    EXPECT_TRUE(sink_.is_empty()) << "a failed fetch is never reported as replicated";
    // Taking the message out also keeps the cases apart: left in the queue, it would be served by
    // the next failingPass() in place of the next case's request.
    std::vector<RepReqMsg*> retry = takeAll(copy_.msgInputQueue());
    ASSERT_EQ(1u, retry.size()) << "back in the task's own queue";
    EXPECT_EQ(ReplicationRequest::Error, retry[0]->repReq().statusId());
    releaseAll(retry);
    EXPECT_TRUE(log_.has("ERROR [ ") && log_.has(text));
  }
  // BLOCKED.fits is the directory made above, not a delivered file.
  EXPECT_EQ(std::vector<std::string>{"BLOCKED.fits"}, delivered());
  EXPECT_FALSE(fs::exists(target("BADZ.fits")));
}

TEST_F(LocalCopyDbTest, ALaterSuccessTurnsTheErrorRowReplicated) {
  requestFile("LATE");
  failingPass();
  std::vector<RepReqMsg*> retry = takeAll(copy_.msgInputQueue());
  ASSERT_EQ(1u, retry.size());
  env().kesmo().addFile(DISK, "LATE", 1, "LATE.fits", "late");
  // The same message goes back instead of being released, and the archive now has the file.
  // Success must change the existing Error row, not add a second one, which the row count below
  // checks.
  copy_.putBackInQueue(*retry[0]);
  copy_.srvBusiness();
  const std::vector<std::string> rows = requestRows(db(), "LATE");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(0u, rows[0].find("5|Kest2LocalCopyTask::srvBusiness(): Requesting file"))
      << "the old text stays";
  EXPECT_EQ("late", readFile(target("LATE.fits")));
}

TEST_F(LocalCopyDbTest, IdsThatCannotNameAFileAreRefusedWithoutAFetch) {
  struct Case {
    std::string fileId;
    std::string disk;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"../escape", "", "its file id contains \"/\""},
      {"..", "", "its file id is \"..\""},
      {".", "", "its file id is \".\""},
      {"TAB\tID", "", "its file id contains a control character"},
      {"GOOD", "../D", "its disk id contains \"/\""},
  };
  // The server is shared and has already logged requests of other tests, so only the difference
  // counts.
  const size_t requestsBefore = env().kesmo().requests().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId + " " + c.disk);
    insertRequest(db(), c.fileId, 0, c.disk, ReplicationRequest::Pending);
    ReplicationRequest request(c.fileId);
    request.diskId(c.disk);
    copy_.putBackInQueue(*copy_.newRepReq(request));
    copy_.srvBusiness();  // no exception: nothing to retry
    // The key leaves out an empty disk and version 0: disk "../D" with id "GOOD" gives
    // "../D/GOOD", while "../escape" without a disk stays as it is.
    const std::string key = c.disk.empty() ? c.fileId : c.disk + "/" + c.fileId;
    const std::string text =
        "Kest2LocalCopyTask::srvBusiness(): Refusing Replication Request: " + key + ": " + c.why +
        " and cannot name a file in the target directory";
    EXPECT_EQ(std::vector<std::string>{"-1|" + text}, requestRows(db(), c.fileId));
    EXPECT_TRUE(copy_.msgInputQueue().is_empty()) << "a refused request is not retried";
    EXPECT_TRUE(sink_.is_empty());
    clearRequests(db());
  }
  EXPECT_EQ(requestsBefore, env().kesmo().requests().size())
      << "the archive server was never asked";
  EXPECT_TRUE(delivered().empty());
}

}  // namespace
