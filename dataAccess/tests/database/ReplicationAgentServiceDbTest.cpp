// The agents' database service: each call on its own pooled connection, and the
// successful replication recorded in one transaction or not at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "ConnectionPool.h"
#include "DaDbTest.h"
#include "KestFileDAOSyb.h"
#include "ReplicationAgentService.h"
#include "ReplicationRequestDAOSyb.h"
#include "ServiceConnectionSyb.h"

namespace {

using testsupport::LogCapture;
using Service =
    ReplicationAgentService<KestFileDAOSyb, ReplicationRequestDAOSyb, ServiceConnectionSyb>;

// Runs the agents' service against a database with two tables, the request queue and the file
// archive, and reads back what was left there. A test plants rows through the suite's own
// connection, calls the service, then checks the return value, the tables, the captured log and,
// where statement order matters, the journal of batches sent. Server errors are staged by arming
// the next matching batch to fail. The tables are emptied before each test, but the connection
// pool belongs to the whole process.
const char* const QUEUE = "replication..replication_requests";
const char* const FILES = "kest..kest_files";

class ReplicationAgentServiceDbTest : public testsupport::DbSuite {
 protected:
  // Empties both tables, so counts over a whole table hold for one test alone. A loop over cases
  // calls it again by hand to start each case afresh.
  void SetUp() override {
    db().query(std::string("delete from ") + QUEUE);
    db().query(std::string("delete from ") + FILES);
    service_ =
        std::make_unique<Service>(db().serverName(), db().user(), db().password(), FILES, QUEUE);
  }

  static void queueRow(const std::string& fileId, int version, const std::string& disk,
                       int status) {
    db().query(std::string("insert into ") + QUEUE +
               " (file_id, file_version, disk_id, status_id, message) values ('" + fileId + "', " +
               std::to_string(version) + ", '" + disk + "', " + std::to_string(status) +
               ", 'queued')");
  }
  static void fileRow(const std::string& fileId, int version, const std::string& disk) {
    db().query(std::string("insert into ") + FILES +
               " (file_id, file_version, disk_id, file_size, file_status) values ('" + fileId +
               "', " + std::to_string(version) + ", '" + disk + "', 10, '0')");
  }
  // Gives status and message joined by a tab, and an empty string when the file has no queue row.
  static std::string queueState(const std::string& fileId) {
    return scalar(std::string("select status_id, message from ") + QUEUE + " where file_id = '" +
                  fileId + "'");
  }
  static std::string copies(const std::string& fileId) {
    return scalar(std::string("select count(*) from ") + FILES + " where file_id = '" + fileId +
                  "'");
  }
  // The batches of the session that ran `first`, from it on.
  static std::vector<std::string> sessionFrom(size_t mark, const std::string& first) {
    const std::vector<testsupport::JournalEntry> entries = db().journal();
    std::vector<std::string> texts;
    // The journal mixes the batches of different sessions, the test's own queries among them. The
    // first batch equal to `first` at or after the mark fixes the session id, and batches of other
    // sessions are then skipped. If none matches, spid stays -1 and the result is empty, which the
    // callers' size check catches.
    int spid = -1;
    for (size_t i = mark; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (e.kind != "batch") continue;
      if (spid < 0 && e.text == first) spid = e.spid;
      if (spid >= 0 && e.spid == spid) texts.push_back(e.text);
    }
    return texts;
  }

  std::unique_ptr<Service> service_;
};

TEST_F(ReplicationAgentServiceDbTest, SuccessfulReplicationIsRecordedInOneTransaction) {
  queueRow("F", 2, "SRC", ReplicationRequest::Replicating);
  fileRow("F", 2, "SRC");
  const size_t mark = journalMark();
  EXPECT_EQ(0, service_->setReplicationSuccessful("F", 2, "SRC", "TAPE1"));
  EXPECT_EQ("5\tqueued", queueState("F")) << "status Replicated, message unchanged";
  EXPECT_EQ("1", scalar(std::string("select count(*) from ") + FILES +
                        " where file_id = 'F' and disk_id = 'TAPE1' and file_version = 2"));
  EXPECT_EQ("1", scalar(std::string("select count(*) from ") + QUEUE +
                        " where file_id = 'F' and last_update_time is not null"));
  // The service and the test's queries use different sessions, so the reads above do not appear
  // here: begin, update, insert and commit remain.
  const std::vector<std::string> sent = sessionFrom(mark, "begin Tran A1");
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(0u, sent[1].rfind("UPDATE " + std::string(QUEUE), 0)) << sent[1];
  EXPECT_EQ(0u, sent[2].rfind("INSERT INTO " + std::string(FILES), 0)) << sent[2];
  EXPECT_EQ("commit A1", sent[3]);
}

// With no archive row for the source disk, the queue update hits 1 row and the insert 0. That
// count alone undoes the update, with no SQL error involved, and the status goes back to 4,
// Replicating.
TEST_F(ReplicationAgentServiceDbTest, MissingArchiveRowRollsTheQueueUpdateBack) {
  queueRow("F", 2, "SRC", ReplicationRequest::Replicating);
  LogCapture log;
  EXPECT_EQ(-1, service_->setReplicationSuccessful("F", 2, "SRC", "TAPE1"));
  EXPECT_EQ("4\tqueued", queueState("F"));
  EXPECT_EQ("0", copies("F"));
  EXPECT_TRUE(
      log.has("ReplicationAgentService::setReplicationSuccessful. Error updating "
              "replication request to successful. Replication Request Queue Update: 1. "
              "KEST Files Insert: 0"))
      << log.text();
}

TEST_F(ReplicationAgentServiceDbTest, AnyCountOtherThanOneEachRollsEverythingBack) {
  // An empty source disk still matches the queue row by file and version, but the insert reports
  // -1. Version 0 does not narrow the queue match, so in the second case the rows of versions 0
  // and 1 are both updated, giving 2. In the third the insert succeeds with 1 and has to be
  // undone.
  const struct {
    const char* name;
    int version;
    const char* src;
    int queueRows;
    const char* counts;
  } cases[] = {
      {"empty source disk", 2, "", 1, "Queue Update: 1. KEST Files Insert: -1"},
      {"two queue rows", 0, "SRC", 2, "Queue Update: 2. KEST Files Insert: 1"},
      {"no queue row", 2, "SRC", 0, "Queue Update: 0. KEST Files Insert: 1"},
  };
  for (const auto& c : cases) {
    // The framework runs SetUp once for the whole test, so each case clears the tables itself;
    // rows left by the case before would change the counts.
    SetUp();
    for (int i = 0; i < c.queueRows; ++i) queueRow("F", c.version + i, "SRC", 4);
    fileRow("F", c.version, "SRC");
    LogCapture log;
    EXPECT_EQ(-1, service_->setReplicationSuccessful("F", c.version, c.src, "TAPE1")) << c.name;
    EXPECT_TRUE(log.has(c.counts)) << c.name << log.text();
    EXPECT_EQ("0", scalar(std::string("select count(*) from ") + QUEUE + " where status_id = 5"))
        << c.name;
    EXPECT_EQ("1", copies("F")) << c.name;
  }
}

TEST_F(ReplicationAgentServiceDbTest, AFailedBeginRunsNothing) {
  queueRow("F", 2, "SRC", 4);
  fileRow("F", 2, "SRC");
  db().failNext("begin Tran", 1205, 13);
  const size_t mark = journalMark();
  LogCapture log;
  EXPECT_EQ(-1, service_->setReplicationSuccessful("F", 2, "SRC", "TAPE1"));
  // Carrying on after a failed begin would let each statement commit by itself, so neither may be
  // sent at all.
  for (const std::string& text : batchesSince(mark)) {
    EXPECT_EQ(std::string::npos, text.find("UPDATE")) << text;
    EXPECT_EQ(std::string::npos, text.find("INSERT")) << text;
  }
  EXPECT_TRUE(log.has("Could not begin a transaction")) << log.text();
  EXPECT_EQ("4\tqueued", queueState("F"));
}

// When the commit fails, both statements have already succeeded with a count of 1. The answer must
// still be -1 with everything rolled back, or the queue row would read 5 and the archive would
// hold 2 rows.
TEST_F(ReplicationAgentServiceDbTest, AFailedCommitIsAFailureAndLeavesNothingBehind) {
  queueRow("F", 2, "SRC", 4);
  fileRow("F", 2, "SRC");
  db().failNext("commit A1", 1205, 13);
  LogCapture log;
  EXPECT_EQ(-1, service_->setReplicationSuccessful("F", 2, "SRC", "TAPE1"));
  EXPECT_TRUE(log.has("Could not commit the transaction")) << log.text();
  EXPECT_EQ("4\tqueued", queueState("F"));
  EXPECT_EQ("1", copies("F"));
  // The pooled connection carries no transaction into the next call.
  EXPECT_EQ(1, service_->updateReplicationRequest("F", 2, "SRC", ReplicationRequest::Error, "x"));
  // Read over another session than the service's, so the change shows here once it is committed.
  EXPECT_EQ("-1\tx", db().query(std::string("select status_id, message from ") + QUEUE)[0]);
}

// A batch of claims or removals: one transaction, kept when the caller's test of the
// counts passes, undone whole when it fails or the commit does.
TEST_F(ReplicationAgentServiceDbTest, BatchesAreKeptOrUndoneWhole) {
  // A and B have a queue row and C has none, hence the counts 1, 1, 0. The steps build on each
  // other: the refused claim leaves the rows at 0, the accepted one moves them to 1, the failed
  // removal keeps them there and the last one deletes them.
  queueRow("A", 1, "D", 0);
  queueRow("B", 1, "D", 0);
  std::vector<ReplicationRequest> rows{ReplicationRequest("A"), ReplicationRequest("B"),
                                       ReplicationRequest("C")};
  std::vector<int> counts;
  std::vector<int> seen;
  const auto refuse = [&seen](const std::vector<int>& c) {
    seen = c;
    return false;
  };
  EXPECT_EQ(-1, service_->updateReplicationRequestsFromStatus(rows, ReplicationRequest::Scheduled,
                                                              ReplicationRequest::Pending, "",
                                                              counts, refuse));
  // The counts reach the caller's test before the commit and stay in the output vector after the
  // rollback, so the caller can still see which row did not match.
  EXPECT_EQ((std::vector<int>{1, 1, 0}), seen);
  EXPECT_EQ(seen, counts);
  EXPECT_EQ("0\tqueued", queueState("A")) << "rolled back";

  // Taken after the refused claim, because that one opened its transaction with the same text and
  // sessionFrom would latch onto it.
  const size_t mark = journalMark();
  EXPECT_EQ(0, service_->updateReplicationRequestsFromStatus(
                   rows, ReplicationRequest::Scheduled, ReplicationRequest::Pending, "", counts,
                   [](const std::vector<int>&) { return true; }));
  EXPECT_EQ((std::vector<int>{1, 1, 0}), counts);
  EXPECT_EQ("1\tqueued", queueState("B"));
  const std::vector<std::string> sent = sessionFrom(mark, "begin Tran A1");
  ASSERT_EQ(4u, sent.size()) << "begin, one batch of three, the transaction's check, commit";
  // Each statement ends in a newline, so 3 newlines mean that all three updates travelled in one
  // batch.
  EXPECT_EQ(3, std::count(sent[1].begin(), sent[1].end(), '\n'));
  EXPECT_EQ("commit A1", sent[3]);

  // The deletes are undone with the failed commit, so the counts read -1 instead of 1, 1, 0, and
  // the same call can simply be made again below.
  db().failNext("commit A1", 1205, 13);
  LogCapture log;
  EXPECT_EQ(-1, service_->removeReplicationRequests(rows, counts));
  EXPECT_EQ((std::vector<int>{-1, -1, -1}), counts) << "nothing is known to be gone";
  EXPECT_TRUE(log.has("ReplicationAgentService::removeReplicationRequests. Could not commit"))
      << log.text();
  EXPECT_EQ("1\tqueued", queueState("A"));
  EXPECT_EQ(0, service_->removeReplicationRequests(rows, counts));
  EXPECT_EQ((std::vector<int>{1, 1, 0}), counts);
  EXPECT_EQ("", queueState("A"));
}

// These calls return row counts, unlike setReplicationSuccessful and the batch calls, which return
// 0 for success. A count of 0 here means that nothing matched and is no failure.
TEST_F(ReplicationAgentServiceDbTest, QueueOperationsPassTheAccessResultsThrough) {
  ReplicationRequest r("F");
  r.submitterId("TARVEX");
  EXPECT_EQ(1, service_->insertReplicationRequest(r));
  EXPECT_EQ(1, service_->insertReplicationRequest(r));
  std::vector<ReplicationRequest> found;
  EXPECT_EQ(2, service_->findReplicationRequest(ReplicationRequest::Scheduled, found));
  EXPECT_EQ(2, service_->updateReplicationRequestFromStatus(
                   "F", 0, "", ReplicationRequest::Scheduled, ReplicationRequest::Pending, ""))
      << "both duplicates claimed at once";
  EXPECT_EQ(0, service_->updateReplicationRequestFromStatus(
                   "F", 0, "", ReplicationRequest::Scheduled, ReplicationRequest::Pending, ""));
  EXPECT_EQ(0, service_->updateReplicationRequest("nosuch", 0, "", ReplicationRequest::Ready, ""));
  EXPECT_EQ(2, service_->updateReplicationRequest("F", ReplicationRequest::Ready, ""));
  found.clear();
  EXPECT_EQ(2, service_->findReplicationRequest("F", found));
  EXPECT_EQ(2, service_->loadAllReplicationRequest(found));
  EXPECT_EQ(2, service_->removeReplicationRequest("F", 0, ""));

  KestFile file;
  file.fileId("K");
  file.diskId("D");
  EXPECT_EQ(1, service_->insertKestFile(file));
  std::vector<KestFile> files;
  EXPECT_EQ(1, service_->findKestFile("K", 0, "D", files));
  EXPECT_EQ(1, service_->removeKestFile("K", 0, "D"));
}

TEST_F(ReplicationAgentServiceDbTest, OneInstanceServesManyThreadsAtOnce) {
  const int threads = 8;
  const int rounds = 15;
  // Connections earlier tests of this process left idle in the pool.
  const int before = ConnectionPool::instance()->size();
  std::vector<std::thread> workers;
  // Each worker writes to its own element and the vector is not resized, so no lock is needed; the
  // main thread reads it after the joins.
  std::vector<int> failures(threads, 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        // Ids such as T3_7 are unique to a thread and round, so each count of 1 below holds
        // whatever the other workers do.
        const std::string id = "T" + std::to_string(t) + "_" + std::to_string(i);
        queueRow(id, 1, "SRC", ReplicationRequest::Replicating);
        fileRow(id, 1, "SRC");
        std::vector<ReplicationRequest> found;
        if (service_->findReplicationRequest(id, found) != 1) ++failures[t];
        if (service_->setReplicationSuccessful(id, 1, "SRC", "TAPE") != 0) ++failures[t];
        if (service_->removeReplicationRequest(id, 1, "SRC") != 1) ++failures[t];
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
  EXPECT_EQ(std::to_string(threads * rounds),
            scalar(std::string("select count(*) from ") + FILES + " where disk_id = 'TAPE'"));
  EXPECT_EQ("0", scalar(std::string("select count(*) from ") + QUEUE));
  // When each call gives its connection back, a worker needs at most one at a time, so 8 workers
  // can add at most 8 to those idle before.
  EXPECT_LE(ConnectionPool::instance()->size(), before + threads);
}

TEST_F(ReplicationAgentServiceDbTest, WithTheDatabaseUnreachableEveryOperationNamesItself) {
  Service down("NOSUCHSERVER", db().user(), db().password(), FILES, QUEUE);
  std::vector<ReplicationRequest> out;
  const struct {
    const char* name;
    std::function<int()> call;
  } calls[] = {
      {"insertReplicationRequest",
       [&] { return down.insertReplicationRequest(ReplicationRequest("F")); }},
      {"updateReplicationRequest",
       [&] { return down.updateReplicationRequest("F", 0, "", ReplicationRequest::Ready, ""); }},
      {"setReplicationSuccessful", [&] { return down.setReplicationSuccessful("F", 1, "S", "D"); }},
      {"removeReplicationRequest", [&] { return down.removeReplicationRequest("F", 0, ""); }},
      {"findReplicationRequest",
       [&] { return down.findReplicationRequest(ReplicationRequest::Scheduled, out); }},
  };
  for (const auto& c : calls) {
    // A fresh capture per call keeps one call's message from satisfying the check of the next.
    LogCapture log;
    EXPECT_EQ(-1, c.call()) << c.name;
    EXPECT_TRUE(log.has(std::string("ReplicationAgentService::") + c.name +
                        ".                Could not acquire connection"))
        << c.name << log.text();
  }
  EXPECT_TRUE(out.empty());
}

}  // namespace
