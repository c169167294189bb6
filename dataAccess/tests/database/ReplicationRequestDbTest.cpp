// The replication queue's access object: each statement's effect on the table.
#include <gtest/gtest.h>

#include <sstream>

#include "DaDbTest.h"
#include "ReplicationRequestDAOSyb.h"
#include "ServiceConnectionSyb.h"

namespace {

using testsupport::LogCapture;

// Exercises the queue's access object on one table, statement by statement. Rows are planted with
// plain SQL or through the object, an operation runs on a connection passed in with the call, and
// the outcome is read back as a return count, as table contents or as the exact batch text since a
// journal mark. A result of 0 means that no row matched, and -1 that the statement failed or was
// not sent. Whole-table counts assume a table that holds nothing but the test's own rows.
const char* const QUEUE = "replication..replication_requests";

class ReplicationRequestDbTest : public testsupport::TableSuite {
 protected:
  ReplicationRequestDbTest() : TableSuite(QUEUE) {}

  // Columns and values grow side by side, so an optional column must be added to both in the same
  // order. An empty disk is stored as NULL, while an empty message or submission time leaves its
  // column out of the insert.
  static void seed(const std::string& fileId, int version, const std::string& disk, int status,
                   const std::string& message = "", const std::string& submitted = "") {
    std::string columns = "file_id, file_version, disk_id, status_id";
    std::string values = "'" + fileId + "', " + std::to_string(version) + ", " +
                         (disk.empty() ? "NULL" : "'" + disk + "'") + ", " + std::to_string(status);
    if (!message.empty()) {
      columns += ", message";
      values += ", '" + message + "'";
    }
    if (!submitted.empty()) {
      columns += ", submission_time";
      values += ", '" + submitted + "'";
    }
    db().query(std::string("insert into ") + QUEUE + " (" + columns + ") values (" + values + ")");
  }
  static std::vector<std::string> rows(const std::string& where) {
    return db().query(
        std::string("select file_id, file_version, disk_id, status_id, message from ") + QUEUE +
        " where " + where + " order by file_version, disk_id");
  }

  ReplicationRequestDAOSyb dao_{QUEUE};
};

TEST_F(ReplicationRequestDbTest, InsertWritesOnlyTheSetColumnsAndTheServerStampsTheRow) {
  ReplicationRequest bare("F1");
  const size_t mark = journalMark();
  EXPECT_EQ(1, dao_.insert(bare, *conn_));
  // Version 0, an empty disk and priority 0 count as not set and are left out; the status is
  // written even at its default.
  EXPECT_EQ(std::vector<std::string>{std::string("INSERT INTO ") + QUEUE +
                                     " (file_id, status_id) VALUES ('F1', 0)"},
            batchesSince(mark));

  ReplicationRequest full("F2");
  full.fileVersion(-1);
  full.diskId("D1");
  full.submitterId("TARVEX");
  full.priority(3);
  full.statusId(ReplicationRequest::Pending);
  full.message("it's here");
  LogCapture log;
  EXPECT_EQ(1, dao_.insert(full, *conn_));
  EXPECT_TRUE(log.has("Successfully submitted replication request for file F2")) << log.text();

  std::vector<ReplicationRequest> found;
  ASSERT_EQ(1, dao_.find("F2", found, *conn_));
  const ReplicationRequest& r = found[0];
  EXPECT_EQ("F2", r.fileId());
  EXPECT_EQ(-1, r.fileVersion());
  EXPECT_EQ("D1", r.diskId());
  EXPECT_EQ("TARVEX", r.submitterId());
  EXPECT_EQ(3, r.priority());
  EXPECT_EQ(ReplicationRequest::Pending, r.statusId());
  EXPECT_EQ("it's here", r.message());
  // The server sets the submission time, so its clock and the test's must agree to within five
  // seconds.
  EXPECT_NEAR(static_cast<double>(time(nullptr)), r.submissionTimeAsDouble(), 5.0);
  // No last update yet: the read leaves the value just read for the submission time.
  EXPECT_EQ(r.submissionTimeAsDouble(), r.lastUpdateTimeAsDouble());
}

TEST_F(ReplicationRequestDbTest, InsertRefusesAnEmptyFileIdWithoutAStatement) {
  LogCapture log;
  const size_t mark = journalMark();
  EXPECT_EQ(-1, dao_.insert(ReplicationRequest(""), *conn_));
  EXPECT_TRUE(log.has("Can't insert replication request with empty fileId"));
  EXPECT_TRUE(batchesSince(mark).empty());
}

TEST_F(ReplicationRequestDbTest, QuotesInIdsAreStoredAndMatchedExactly) {
  // Holds a quote that would end the literal early and a comment mark that would hide the rest of
  // the statement. The counts of 1 below show that the WHERE clause escapes quotes in the same way
  // as the insert.
  ReplicationRequest r("O'Neil'; delete from x --");
  r.diskId("D'1");
  ASSERT_EQ(1, dao_.insert(r, *conn_));
  std::vector<ReplicationRequest> found;
  ASSERT_EQ(1, dao_.find(r.fileId(), found, *conn_));
  EXPECT_EQ(r.fileId(), found[0].fileId());
  EXPECT_EQ("D'1", found[0].diskId());
  EXPECT_EQ(1, dao_.update(r.fileId(), 0, "D'1", ReplicationRequest::Ready, "", *conn_));
  EXPECT_EQ(1, dao_.remove(r.fileId(), 0, "D'1", *conn_));
}

TEST_F(ReplicationRequestDbTest, UpdateAndRemoveNarrowByVersionAboveZeroAndByDiskWhenGiven) {
  // Of the four F rows, version 2 matches two, and version 2 with D1 matches one. Versions 0 and
  // -1 and an empty disk add no condition, so an empty disk takes rows on every disk and does not
  // stand for NULL.
  const struct {
    int version;
    const char* disk;
    int count;
  } cases[] = {{0, "", 4}, {-1, "", 4}, {2, "", 2}, {0, "D2", 1}, {2, "D1", 1}, {3, "D1", 0}};
  for (const auto& c : cases) {
    db().query(std::string("delete from ") + QUEUE);
    seed("F", 1, "D1", 0, "kept");
    seed("F", 2, "D1", 0, "kept");
    seed("F", 2, "D2", 0, "kept");
    seed("F", 1, "", 0, "kept");
    seed("G", 2, "D1", 0, "other");
    EXPECT_EQ(c.count, dao_.update("F", c.version, c.disk, ReplicationRequest::Ready, "", *conn_))
        << c.version << c.disk;
    // An empty message leaves the old text, so the changed rows must still say 'kept'.
    EXPECT_EQ(std::to_string(c.count), scalar(std::string("select count(*) from ") + QUEUE +
                                              " where status_id = 3 and message = 'kept'"));
    // G shares version 2 and disk D1 with an F row, so it would change if the file id were missing
    // from the condition.
    EXPECT_EQ("0", scalar(std::string("select count(*) from ") + QUEUE +
                          " where file_id = 'G' and status_id <> 0"));
    EXPECT_EQ(c.count, dao_.remove("F", c.version, c.disk, *conn_)) << c.version << c.disk;
    EXPECT_EQ(std::to_string(5 - c.count), scalar(std::string("select count(*) from ") + QUEUE));
  }
}

TEST_F(ReplicationRequestDbTest, UpdateSetsStatusTimeAndANonEmptyMessage) {
  seed("F", 0, "", 0, "old");
  LogCapture log;
  const size_t mark = journalMark();
  EXPECT_EQ(1, dao_.update("F", ReplicationRequest::Error, "tape said no", *conn_));
  EXPECT_EQ(std::vector<std::string>{std::string("UPDATE ") + QUEUE +
                                     " SET status_id = -1, last_update_time = getdate(), message = "
                                     "'tape said no' WHERE file_id = 'F'"},
            batchesSince(mark));
  EXPECT_TRUE(log.has("Successfully updated replication request file=F to status Error"))
      << log.text();
  EXPECT_EQ(std::vector<std::string>{"F\t0\tNULL\t-1\ttape said no"}, rows("file_id = 'F'"));
  std::vector<ReplicationRequest> found;
  ASSERT_EQ(1, dao_.find(ReplicationRequest::Error, found, *conn_));
  EXPECT_GE(found[0].lastUpdateTimeAsDouble(), found[0].submissionTimeAsDouble());
  EXPECT_EQ(0, dao_.update("nosuchfile", ReplicationRequest::Ready, "", *conn_));
}

TEST_F(ReplicationRequestDbTest, UpdateFromStatusTakesOnlyTheRowsStillInThatStatus) {
  seed("F", 0, "", 0);
  seed("F", 0, "", 1);
  seed("F", 0, "", 0);
  // The status condition makes a claim exclusive: the first call moves the two rows at 0, the same
  // call again finds none, and the final 3 includes the row that was at 1 from the start.
  EXPECT_EQ(2, dao_.updateFromStatus("F", 0, "", ReplicationRequest::Scheduled,
                                     ReplicationRequest::Pending, "", *conn_));
  EXPECT_EQ(0, dao_.updateFromStatus("F", 0, "", ReplicationRequest::Scheduled,
                                     ReplicationRequest::Pending, "", *conn_));
  EXPECT_EQ("3", scalar(std::string("select count(*) from ") + QUEUE + " where status_id = 1"));
}

// Claims and removals sent as one batch: one round trip, yet each statement keeps its
// own count, and a failing one (first, in the middle) spoils only its own.
TEST_F(ReplicationRequestDbTest, BatchedStatementsGiveEachItsOwnCount) {
  seed("F", 0, "", 0);
  seed("F", 0, "", 0);
  seed("G", 2, "D1", 0);
  seed("H", 0, "", 1);
  std::vector<ReplicationRequest> keys;
  // Statements run in key order, so the first F claims both rows and the second F finds 0 left. H
  // is already at 1 and gives 0 as well.
  for (const char* id : {"F", "G", "H", "F", "nosuch"}) keys.emplace_back(id);
  keys[1].fileVersion(2);
  keys[1].diskId("D1");
  const size_t mark = journalMark();
  EXPECT_EQ((std::vector<int>{2, 1, 0, 0, 0}),
            dao_.updateFromStatus(keys, ReplicationRequest::Scheduled, ReplicationRequest::Pending,
                                  "", *conn_));
  const std::vector<std::string> batches = batchesSince(mark);
  ASSERT_EQ(1u, batches.size());
  std::istringstream lines(batches[0]);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(std::string("UPDATE ") + QUEUE +
                " SET status_id = 1, last_update_time = getdate() WHERE file_id = 'G' AND "
                "file_version = 2 AND disk_id = 'D1' AND status_id = 0",
            line);
  EXPECT_EQ("4", scalar(std::string("select count(*) from ") + QUEUE + " where status_id = 1"));

  // A deadlock victim (1205) loses the rest of its batch; another error only its
  // own statement.
  const std::vector<ReplicationRequest> three(keys.begin(), keys.begin() + 3);
  struct Case {
    const char* failing;
    int msgno;
    int severity;
    std::vector<int> counts;
  };
  // H stays at 1, so its count is 0 when its statement runs and -1 when it does not. A deadlock on
  // G keeps the 2 already counted for F and costs G and H theirs; error 2812 on G costs G alone.
  for (const Case& c : {Case{"'F'", 1205, 13, {-1, -1, -1}}, Case{"'G'", 1205, 13, {2, -1, -1}},
                        Case{"'F'", 2812, 16, {-1, 1, 0}}, Case{"'G'", 2812, 16, {2, -1, 0}}}) {
    db().query(std::string("update ") + QUEUE + " set status_id = 0 where file_id <> 'H'");
    // The quotes in the text tie the failure to the id literal rather than to a letter elsewhere
    // in the SQL.
    db().failNext(c.failing, c.msgno, c.severity);
    EXPECT_EQ(c.counts, dao_.updateFromStatus(three, ReplicationRequest::Scheduled,
                                              ReplicationRequest::Pending, "", *conn_))
        << c.failing << " " << c.msgno;
  }

  // The removal goes on past the failing G, so the second run finds G alone still there: 2, -1, 1
  // is followed by 0, 1, 0.
  db().failNext("'G'", 2812, 16);
  EXPECT_EQ((std::vector<int>{2, -1, 1}), dao_.remove(three, *conn_));
  EXPECT_EQ((std::vector<int>{0, 1, 0}), dao_.remove(three, *conn_));
  ServiceConnectionSyb never(db().serverName(), db().user(), db().password(), "NONE");
  // Without an open connection the result still has one -1 per key, so callers can index it by
  // key.
  EXPECT_EQ((std::vector<int>{-1, -1, -1}), dao_.remove(three, never));
}

TEST_F(ReplicationRequestDbTest, FindAppendsInSubmissionOrderAndMapsUnknownStatusesToError) {
  // Planted out of time order, so neither insertion order nor its reverse can pass for submission
  // order.
  seed("late", 0, "", 7, "", "2024-03-01 10:00:02");
  seed("early", 0, "", -5, "", "2024-03-01 10:00:00");
  seed("middle", 0, "", -1, "", "2024-03-01 10:00:01");
  seed("other", 0, "", 0, "", "2024-03-01 09:00:00");
  std::vector<ReplicationRequest> out(2, ReplicationRequest("kept"));
  EXPECT_EQ(4, dao_.loadAll(out, *conn_));
  ASSERT_EQ(6u, out.size());
  EXPECT_EQ("kept", out[1].fileId());
  EXPECT_EQ("other", out[2].fileId());
  EXPECT_EQ("early", out[3].fileId());
  EXPECT_EQ("middle", out[4].fileId());
  EXPECT_EQ("late", out[5].fileId());
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(ReplicationRequest::Error, out[i].statusId());

  std::vector<ReplicationRequest> errors;
  // The mapping to Error happens on reading and not in the query, so the stored 7 and -5 are not
  // found by this status.
  EXPECT_EQ(1, dao_.find(ReplicationRequest::Error, errors, *conn_)) << "status_id = -1 only";
  EXPECT_EQ("middle", errors[0].fileId());
}

TEST_F(ReplicationRequestDbTest, LongMessagesRoundTrip) {
  const std::string message(1000, 'm');
  ReplicationRequest r("F");
  r.message(message);
  ASSERT_EQ(1, dao_.insert(r, *conn_));
  std::vector<ReplicationRequest> found;
  ASSERT_EQ(1, dao_.find("F", found, *conn_));
  EXPECT_EQ(message, found[0].message());
}

TEST_F(ReplicationRequestDbTest, EveryOperationFailsOnAFailingStatementOrWithoutAConnection) {
  seed("F", 0, "", 0);
  // An armed failure is used up by the next matching statement, so one is set before each call.
  db().failNext("UPDATE", 1205, 13);
  EXPECT_EQ(-1, dao_.update("F", ReplicationRequest::Ready, "", *conn_));
  db().failNext("DELETE", 1205, 13);
  EXPECT_EQ(-1, dao_.remove("F", 0, "", *conn_));
  db().failNext("SELECT", 1205, 13);
  std::vector<ReplicationRequest> out;
  EXPECT_EQ(-1, dao_.find("F", out, *conn_));

  ServiceConnectionSyb never(db().serverName(), db().user(), db().password(), "NONE");
  EXPECT_EQ(-1, dao_.insert(ReplicationRequest("F"), never));
  EXPECT_EQ(-1, dao_.update("F", ReplicationRequest::Ready, "", never));
  EXPECT_EQ(-1, dao_.remove("F", 0, "", never));
  EXPECT_EQ(-1, dao_.loadAll(out, never));
  EXPECT_TRUE(out.empty());

  // A missing table is an error from the server, so it gives -1 and not the 0 of an empty queue.
  ReplicationRequestDAOSyb missing("replication..no_such_table");
  LogCapture log;
  EXPECT_EQ(-1, missing.find(ReplicationRequest::Scheduled, out, *conn_));
  EXPECT_TRUE(log.has("Error executing SQL command SELECT")) << log.text();
}

}  // namespace
