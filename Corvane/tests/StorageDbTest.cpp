// The media request tables through the storage DAOs and the storage service: the SQL
// sent (the server's journal), what it leaves in the tables, and the transactions
// that keep several packers apart.
#include "StorageDbTest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "ServiceConnectionSyb.h"
#include "StorageService.h"
#include "TempDir.h"

namespace {

using corvanetest::ALIAS;
using testsupport::LogCapture;
using Storage = StorageService<ServiceConnectionSyb>;

// Every test starts with empty request tables and an id counter at 40, so the first new request
// gets id 41.
class StorageDbTest : public corvanetest::CorvaneDbSuite {
 protected:
  void SetUp() override {
    // The base class writes the credentials file that ALIAS is looked up in, so it has to run
    // before a test opens a connection.
    CorvaneDbSuite::SetUp();
    for (const char* t : {"media", "media_files", "media_actions", "mediaTypes"})
      db().query(std::string("delete from brel..") + t);
    db().query("delete from brel..keys");
    db().query("insert into brel..keys values ('mediaId', 40)");
  }
  // Adds a request whose other columns follow from the id, so a test can tell which row was read:
  // id 12 gives 2 copies (12 % 5), "fmt12" and "host12". The name is pasted between quotes, so the
  // caller doubles any quote in it; status is a complete SQL literal, with its own quotes.
  static void seedMedia(int id, const std::string& name, const std::string& status = "'I'",
                        const std::string& type = "DVD") {
    db().query(
        "insert into brel..media (media_request_id, media_request_name, source_id, "
        "date_requested, media_request_type, media_type, num_copies, unit_name_format, "
        "status, host) values (" +
        std::to_string(id) + ", '" + name + "', '', getdate(), 'USER', '" + type + "', " +
        std::to_string(id % 5) + ", 'fmt" + std::to_string(id) + "', " + status + ", 'host" +
        std::to_string(id) + "')");
  }
  // The count is returned as text, so tests compare it with "1" and not with 1.
  static std::string count(const std::string& table, const std::string& where = "1 = 1") {
    return scalar("select count(*) from brel.." + table + " where " + where);
  }
};

// Three rows share the name P1: one with id 7 and two with id 12, which differ in type and status.
// The second half checks that a search without a hit returns 0 and changes nothing in the caller's
// record.
TEST_F(StorageDbTest, FindMediaTakesTheFirstRowOfTheHighestIdAndLeavesTheRecordWhenNone) {
  seedMedia(7, "P1");
  seedMedia(12, "P1", "''", "FIRST");
  seedMedia(12, "P1", "'X'", "SECOND");
  seedMedia(3, "O''Brien''s");  // as an SQL literal
  ServiceConnectionSyb conn(ALIAS);
  ASSERT_EQ(0, conn.acquire());
  MediaDAO<ServiceConnectionSyb> dao("brel..media");

  Media media;
  // The mark is taken just before the call, so batchesSince returns the SQL of that call alone and
  // not that of the seeding.
  const size_t mark = journalMark();
  // The result is 1 for found, not the number of matching rows, which is 3 here.
  ASSERT_EQ(1, dao.findMedia("P1", media, conn));
  // The query has neither an order nor a maximum, so the highest id is picked while the rows are
  // read. On equal ids the row read first stays, which is why the type below is FIRST.
  EXPECT_EQ(std::vector<std::string>{"select media_request_name, media_request_id, "
                                     "date_requested, media_request_type, media_type, num_copies, "
                                     "unit_name_format, status, host from brel..media where "
                                     "media_request_name = 'P1'"},
            batchesSince(mark));
  EXPECT_EQ(12, media.mediaRequestId_);
  EXPECT_EQ("FIRST", media.mediaType_);
  EXPECT_EQ('\0', media.status_);  // an empty status column
  EXPECT_EQ("host12", media.host_);
  EXPECT_EQ(2, media.numCopies_);
  EXPECT_EQ("fmt12", media.unitNameFormat_);
  EXPECT_EQ("USER", media.mediaRequestType_);
  EXPECT_FALSE(media.dateRequested_.empty());

  Media quoted;
  // The caller passes the plain name; the DAO doubles the quote for the SQL, and the record gets
  // it back single.
  ASSERT_EQ(1, dao.findMedia("O'Brien's", quoted, conn));
  EXPECT_EQ(3, quoted.mediaRequestId_);
  EXPECT_EQ("O'Brien's", quoted.mediaRequestName_);

  Media untouched("keep", "CD", 9, "h");
  untouched.mediaRequestId_ = 99;
  LogCapture log;
  EXPECT_EQ(0, dao.findMedia("nothing", untouched, conn));
  EXPECT_TRUE(log.has("Could not retrieve any media data for nothing"));
  EXPECT_EQ(99, untouched.mediaRequestId_);
  EXPECT_EQ("keep", untouched.mediaRequestName_);
}

// The unit name takes one of three forms: "NO_INIT" leaves the column out so that it becomes NULL,
// an empty name is stored as '', and any other name is stored with its quotes doubled.
TEST_F(StorageDbTest, ActionRowsNameTheUnitUnlessNoInitAndCarryTheProcessId) {
  ServiceConnectionSyb conn(ALIAS);
  ASSERT_EQ(0, conn.acquire());
  MediaActionDAO<ServiceConnectionSyb> dao("brel..media_actions");
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string unit;
    std::string sql;
  } cases[] = {
      {"NO_INIT",
       "insert into brel..media_actions (media_request_id, action, time, process_id) "
       "values (5, 'I', getdate(), " +
           pid + ")"},
      {"",
       "insert into brel..media_actions (media_request_id, action, time, process_id, "
       "media_unit_name) values (5, 'I', getdate(), " +
           pid + ", '')"},
      {"U'1",
       "insert into brel..media_actions (media_request_id, action, time, process_id, "
       "media_unit_name) values (5, 'I', getdate(), " +
           pid + ", 'U''1')"},
  };
  for (const Case& c : cases) {
    MediaAction action(5, c.unit, "I");
    const size_t mark = journalMark();
    EXPECT_EQ(1, dao.insert(action, conn)) << c.unit;
    EXPECT_EQ(std::vector<std::string>{c.sql}, batchesSince(mark));
    // The insert also writes the process id into the caller's action, not just into the row.
    EXPECT_EQ(::getpid(), action.processId_);
  }
  // A fourth row, under process id 1, stands for another process. It must be found below but
  // survive the delete.
  db().query("insert into brel..media_actions values (5, null, 'B', getdate(), 1)");
  // The vector starts with one element to show that findMediaAction appends: four rows found make
  // a size of 5, and the first row read is at index 1.
  std::vector<MediaAction> actions(1);
  EXPECT_EQ(4, dao.findMediaAction(5, actions, conn));
  ASSERT_EQ(5u, actions.size());
  EXPECT_EQ("", actions[1].mediaUnitName_);  // NULL
  EXPECT_EQ("U'1", actions[3].mediaUnitName_);
  EXPECT_FALSE(actions[1].time_.empty());

  // Only this process's rows go.
  MediaAction mine(5, "NO_INIT", "I");
  // The delete goes by request and process id. The unit name in the argument does not narrow it,
  // as the rows with '' and U'1 go as well; the row of process 1 stays.
  EXPECT_EQ(3, dao.deleteMediaAction(mine, conn));
  EXPECT_EQ("1", count("media_actions"));
}

// Follows a new request from the lookup to the outer commit, first in the journal and then in the
// tables. The quote in the name checks the escaping in every statement that carries it.
TEST_F(StorageDbTest, InsertMediaCreatesRequestActionAndCounterStepTogether) {
  Storage storage(ALIAS);
  Media media("O'P1", "DVD", 2, "packhost");
  const size_t mark = journalMark();
  LogCapture log;
  ASSERT_EQ(0, storage.insertMedia(media));
  EXPECT_TRUE(log.has("media creation and action insertion commited"));
  // The counter stood at 40 and is raised before it is read.
  EXPECT_EQ(41, media.mediaRequestId_);
  EXPECT_EQ(::getpid(), media.mediaAction_.processId_);
  const std::string pid = std::to_string(::getpid());
  // The order matters. The lookup runs inside A1, so the check for an existing request and its
  // creation belong to one transaction. A2 is nested: its commit makes nothing permanent by
  // itself, and a rollback of A1 takes the counter step back too. Within A2 the update comes
  // before the select, so the row is already locked when the new value is read and no other packer
  // can get the same id.
  const std::vector<std::string> expected = {
      "begin Tran A1",
      "select media_request_name, media_request_id, date_requested, media_request_type, "
      "media_type, num_copies, unit_name_format, status, host from brel..media where "
      "media_request_name = 'O''P1'",
      "begin Tran A2",
      "update brel..keys set keyValue = keyValue + 1 where keyName = 'mediaId'",
      "select keyValue from brel..keys where keyName = 'mediaId'",
      "commit A2",
      "insert into brel..media (media_request_id, media_request_name, source_id, date_requested, "
      "media_request_type, media_type, num_copies, unit_name_format, status, host) values (41, "
      "'O''P1', '', getdate(), 'USER', 'DVD', 2, 'O''P1%.3d', 'I', 'packhost')",
      "insert into brel..media_actions (media_request_id, action, time, process_id) values (41, "
      "'I', getdate(), " +
          pid + ")",
      "commit A1"};
  EXPECT_EQ(expected, batchesSince(mark));
  EXPECT_EQ("41", scalar("select keyValue from brel..keys"));
  // The tables hold the name with a single quote; the doubling existed only in the SQL text.
  EXPECT_EQ(std::vector<std::string>{"41\tO'P1\tUSER\tDVD\t2\tO'P1%.3d\tI\tpackhost"},
            db().query("select media_request_id, media_request_name, media_request_type, "
                       "media_type, num_copies, unit_name_format, status, host from brel..media"));
  EXPECT_EQ(std::vector<std::string>{"41\tI\t" + pid},
            db().query("select media_request_id, action, process_id from brel..media_actions"));
}

// A name that already exists is joined, not created again, but only while no action row is held
// for it. Closing the insert removes that row and lets the next packer in.
TEST_F(StorageDbTest, InsertMediaAttachesToARequestOnlyWithoutActions) {
  seedMedia(12, "P2", "'X'");
  Storage storage(ALIAS);
  Media media("P2", "CD", 1, "otherhost");
  ASSERT_EQ(0, storage.insertMedia(media));
  // The stored request replaces what the caller passed in: CD, 1 copy and otherhost give way to
  // DVD, 2 copies (12 % 5) and host12.
  EXPECT_EQ(12, media.mediaRequestId_);
  EXPECT_EQ("DVD", media.mediaType_);
  EXPECT_EQ(2, media.numCopies_);
  EXPECT_EQ("host12", media.host_);
  EXPECT_EQ('X', media.status_);
  EXPECT_EQ("40", scalar("select keyValue from brel..keys"));  // no new id
  EXPECT_EQ("1", count("media_actions", "media_request_id = 12"));

  // That action row (as one left by a process that died) keeps every other out.
  LogCapture log;
  Media again("P2", "CD", 1, "otherhost");
  // The refused attempt adds no action row of its own, so the count stays at 1.
  EXPECT_EQ(-1, storage.insertMedia(again));
  EXPECT_TRUE(log.has("There are pending actions for media request 12"));
  EXPECT_EQ("1", count("media_actions"));

  ASSERT_EQ(0, storage.closeMediaInsert(media));
  EXPECT_EQ("0", count("media_actions"));
  EXPECT_EQ(0, storage.closeMediaInsert(media));  // nothing left: still fine
  // The same object that was refused above now succeeds, because the close removed the blocking
  // row.
  EXPECT_EQ(0, storage.insertMedia(again));
}

// Without a counter row no id can be had, and the failure comes in the middle of the nested
// transactions. Neither a request nor an action may remain, and the connection must come back with
// its transaction count at 0.
TEST_F(StorageDbTest, MissingCounterRowRollsEverythingBackAndLeavesNoTransactionOpen) {
  db().query("delete from brel..keys");
  Storage storage(ALIAS);
  Media media("P3", "DVD", 1, "packhost");
  LogCapture log;
  EXPECT_EQ(-1, storage.insertMedia(media));
  EXPECT_TRUE(log.has("Could not get an identifier from the database"));
  EXPECT_TRUE(log.has("Rollback performed for media creation andaction insertion"));
  EXPECT_EQ("0", count("media"));
  EXPECT_EQ("0", count("media_actions"));
  // The pooled connection goes to the next borrower without a transaction.
  ServiceConnectionSyb next(ALIAS);
  ASSERT_EQ(0, next.acquire());
  // @@trancount is the nesting depth of the session. A value above 0 would make the next
  // borrower's work part of a transaction it never began.
  SybaseResultSet r = next.execute("select @@trancount");
  ASSERT_TRUE(r.hasResultSet() && r.next());
  EXPECT_EQ(0, r.getLongValue(1));
  r.releaseResults();
}

// Covers an empty batch, a batch with one failing file and the same batch again without the
// failure.
TEST_F(StorageDbTest, FileBatchIsAllOrNothing) {
  seedMedia(12, "P4");
  Storage storage(ALIAS);
  Media media;
  media.mediaRequestId_ = 12;
  media.mediaRequestName_ = "P4";

  std::vector<MediaFile> none;
  size_t mark = journalMark();
  EXPECT_EQ(0, storage.insertMediaFiles(media, none));
  // An empty batch is a success and still opens and commits its transaction.
  EXPECT_EQ((std::vector<std::string>{"begin Tran A1", "commit A1"}), batchesSince(mark));

  std::vector<MediaFile> files = {MediaFile("A", "P1/SCIENCE/A.fits", 10, 10, 'N', 'R'),
                                  MediaFile("B'x", "P1/SCIENCE/B'x.fits", 20, 21, 'N', 'R'),
                                  MediaFile("C", "P1/CALIB/C.fits", 30, 30, 'N', 'R')};
  // The failure is tied to the SQL text of the second file and happens once, so the repeat further
  // down goes through.
  db().failNext("'B''x'", 2601, 14);
  LogCapture log;
  EXPECT_EQ(-1, storage.insertMediaFiles(media, files));
  EXPECT_TRUE(log.has("Insert failed for B'x"));
  // The loop goes on after a failed file, so C is still tried and logged as inserted. The rollback
  // at the end then removes A and C as well.
  EXPECT_TRUE(log.has("Insert succeeded for C"));
  EXPECT_EQ("0", count("media_files"));
  // The request id is copied from the media record into the files, even when the batch fails.
  EXPECT_EQ(12, files[2].mediaRequestId_);

  mark = journalMark();
  ASSERT_EQ(0, storage.insertMediaFiles(media, files));
  const std::vector<std::string> sent = batchesSince(mark);
  // One begin, three inserts and one commit; index 2 is therefore the insert of the second file.
  ASSERT_EQ(5u, sent.size());
  EXPECT_EQ(
      "insert into brel..media_files (file_id, filename, media_request_id, date_notified, "
      "source_id, compression_flag, filesize, uncomp_filesize, status) values ('B''x', "
      "'P1/SCIENCE/B''x.fits', 12, getdate(), '', 'N', 20, 21, 'R')",
      sent[2]);
  EXPECT_EQ("3", count("media_files", "media_request_id = 12 and status = 'R'"));

  std::vector<MediaFile> read;
  Media found;
  EXPECT_EQ(3, storage.findMediaFiles("P4", found, read));
  ASSERT_EQ(3u, read.size());
  // Only part of a row is read back: the files were stored with 'N' and size 10, yet the record
  // shows 'U' and 0. The status is the stored one.
  EXPECT_EQ('U', read[0].compressionFlag_);
  EXPECT_EQ(0, read[0].fileSize_);
  EXPECT_EQ('R', read[0].status_);
}

// The result is the number of files changed: 0 for an unknown request or an unknown file, told
// apart by the log, and 1 when the status moves from R to S or back.
TEST_F(StorageDbTest, SuspendAndRestoreByRequestNameAndFileId) {
  seedMedia(12, "P5");
  db().query(
      "insert into brel..media_files (file_id, filename, media_request_id, status) "
      "values ('A', 'a', 12, 'R')");
  Storage storage(ALIAS);
  LogCapture log;
  EXPECT_EQ(0, storage.suspendFile("unknown", "A"));
  EXPECT_TRUE(log.has("media request unknown not retrieved"));
  EXPECT_EQ(0, storage.suspendFile("P5", "B"));
  EXPECT_TRUE(log.has("File with identifier B not suspended"));
  EXPECT_EQ(1, storage.suspendFile("P5", "A"));
  EXPECT_EQ("S", scalar("select status from brel..media_files"));
  EXPECT_EQ(1, storage.restoreFile("P5", "A"));
  EXPECT_EQ("R", scalar("select status from brel..media_files"));
  EXPECT_TRUE(log.has("File with identifier A of P5 successfully restored"));

  db().query("insert into brel..mediaTypes (media_type) values ('DVD')");
  db().query("insert into brel..mediaTypes (media_type) values ('CD')");
  std::vector<MediaType> types;
  EXPECT_EQ(2, storage.findAllMediaType(types));
  EXPECT_EQ(2u, types.size());
}

// With no credentials for the alias, each operation returns -1 and logs a message under its own
// name. That keeps a lost connection apart from the 0 that means nothing was found or changed.
TEST_F(StorageDbTest, NoConnectionIsReportedPerOperation) {
  // Overwrites the file from SetUp before the service is created.
  home_.writeDbrc("");
  Storage storage(ALIAS);
  Media media("P", "DVD", 1, "h");
  std::vector<MediaFile> files;
  LogCapture log;
  EXPECT_EQ(-1, storage.insertMedia(media));
  EXPECT_EQ(-1, storage.closeMediaInsert(media));
  EXPECT_EQ(-1, storage.suspendFile("P", "A"));
  EXPECT_EQ(-1, storage.findMediaFiles("P", media, files));
  EXPECT_TRUE(log.has("StorageService::Insert.Could not acquire connection"));
  EXPECT_TRUE(log.has("StorageService::closeMediaInsert could not acquire connection"));
  EXPECT_TRUE(log.has("StorageService::suspendFile.Could not acquire connection"));
  EXPECT_TRUE(log.has("StorageService::findMediaFiles.Could not acquire connection"));
}

// Two processes ask for the same new name at once. The transaction has to let one of them create
// the request and its action row, and make the other one fail.
TEST_F(StorageDbTest, TwoPackersAttachingAtOnceGetOneRequestAndOneAction) {
  testsupport::TempDir dir("corvane-attach");
  const std::string start = dir.file("go");
  testsupport::ChildProcess::Options options;
  options.outputPath = dir.file("one.out");
  testsupport::ChildProcess one({ATTACH_HELPER, start, "SHARED"}, options);
  options.outputPath = dir.file("two.out");
  testsupport::ChildProcess two({ATTACH_HELPER, start, "SHARED"}, options);
  // The start file is created only after both children are launched, so that neither has finished
  // before the other exists.
  testsupport::writeFile(start, "");
  const int first = one.wait();
  const int second = two.wait();
  // Either child may win, so the test counts exits with 0 and does not name the winner. Both
  // outputs are printed if the count is wrong.
  EXPECT_EQ(1, (first == 0) + (second == 0))
      << testsupport::readFile(dir.file("one.out")) << testsupport::readFile(dir.file("two.out"));
  EXPECT_EQ("1", count("media", "media_request_name = 'SHARED'"));
  EXPECT_EQ("1", count("media_actions"));
}

}  // namespace
