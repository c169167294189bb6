// The archive file table's access objects: the row copy, inserts, updates, reads.
#include <gtest/gtest.h>

#include "DaDbTest.h"
#include "KestFileDAOSyb.h"
#include "KestFilesSafeDAOSyb.h"
#include "ServiceConnectionSyb.h"

namespace {

using testsupport::LogCapture;

const char* const FILES = "kest..kest_files";
// One list serves the seeding, the reading back and the expected statement. Its order matters:
// seed() gives its values in this order, and withoutDiskAndCreation() finds disk_id and
// creation_date by position.
const char* const COLUMNS =
    "file_id, file_name, file_version, disk_id, format, file_size, uncompressed_file_size, "
    "compression, ingestion_date, ignore, checksum, checksum_plugin, file_status, creation_date";

// Works on one table that is emptied before each test. The rows are seeded and checked with plain
// SQL beside the access object, so its reads and writes are not judged by themselves.
class KestFileDbTest : public testsupport::TableSuite {
 protected:
  KestFileDbTest() : TableSuite(FILES) {}

  // Status, size and ingestion date are pasted in as SQL text, so a caller supplies the quotes:
  // '1' in quotes is a string, while a bare NULL is a real NULL.
  static void seed(const std::string& fileId, int version, const std::string& disk,
                   const std::string& status = "'00000000'", const std::string& size = "1234.9",
                   const std::string& ingested = "'2024-01-02 03:04:05'") {
    db().query(std::string("insert into ") + FILES + " (" + COLUMNS + ") values ('" + fileId +
               "', '" + fileId + ".fits', " + std::to_string(version) + ", '" + disk +
               "', 'FITS', " + size + ", 5000000000, 'Z', " + ingested +
               ", 1, 'abc123', 'crc32', " + status + ", '2020-05-06 07:08:09')");
  }
  static std::vector<std::string> row(const std::string& fileId, const std::string& disk) {
    return db().query(std::string("select ") + COLUMNS + " from " + FILES + " where file_id = '" +
                      fileId + "' and disk_id = '" + disk + "'");
  }

  KestFileDAOSyb dao_{FILES};
};

// Drops the disk id and creation date (fields 4 and 14) of a tab-separated row.
std::string withoutDiskAndCreation(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The last field has no tab after it, so it is added before the loop ends. Empty fields are
  // kept, or the later positions would shift: a, b, an empty field and d come out as "a|b||", with
  // d dropped as the fourth.
  for (;;) {
    const size_t tab = row.find('\t', start);
    fields.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i == 3 || i == 13) continue;
    out += fields[i] + "|";
  }
  return out;
}

TEST_F(KestFileDbTest, RowCopyDuplicatesTheSourceRowOnTheDestinationDisk) {
  // Two versions on the source disk, so a copy that ignored the version would give 2 instead of 1.
  seed("F", 2, "SRC");
  seed("F", 3, "SRC");
  const size_t mark = journalMark();
  EXPECT_EQ(1, dao_.insert("SRC", "F", 2, "DST", *conn_));
  const std::vector<std::string> sent = batchesSince(mark);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(std::string("INSERT INTO ") + FILES + " (" + COLUMNS +
                ") SELECT file_id, file_name, file_version, disk_id = 'DST', format, file_size, "
                "uncompressed_file_size, compression, ingestion_date, ignore, checksum, "
                "checksum_plugin, file_status, creation_date = getdate() FROM " +
                FILES + " WHERE disk_id = 'SRC' AND file_id = 'F' AND file_version = 2",
            sent[0]);

  const std::vector<std::string> source = row("F", "SRC");
  std::vector<std::string> copy = db().query(std::string("select ") + COLUMNS + " from " + FILES +
                                             " where disk_id = 'DST' and file_version = 2");
  ASSERT_EQ(1u, copy.size());
  EXPECT_EQ(withoutDiskAndCreation(source[0]), withoutDiskAndCreation(copy[0]));
  std::vector<KestFile> copied;
  ASSERT_EQ(1, dao_.find("F", 2, "DST", copied, *conn_));
  // The seeded creation date lies in 2020, so a time within a minute of now can't have been copied
  // from the source row.
  EXPECT_NEAR(static_cast<double>(time(nullptr)),
              static_cast<double>(copied[0].creationDate().tv_sec), 60)
      << "created at the server's time of the insert";
  EXPECT_EQ("0", scalar(std::string("select count(*) from ") + FILES +
                        " where disk_id = 'DST' and file_version = 3"));
}

TEST_F(KestFileDbTest, RowCopyMatchesTheVersionAlsoWhenZeroAndRefusesEmptyIds) {
  seed("F", 1, "SRC");
  // Zero is a version like others here, not a wildcard: with only version 1 on the disk nothing is
  // copied. No matching row gives 0, a refusal or a failed statement gives -1.
  EXPECT_EQ(0, dao_.insert("SRC", "F", 0, "DST", *conn_)) << "no version-0 source row";
  seed("F", 0, "SRC");
  EXPECT_EQ(1, dao_.insert("SRC", "F", 0, "DST", *conn_));
  EXPECT_EQ(0, dao_.insert("NONE", "F", 1, "DST", *conn_));
  const struct {
    const char* src;
    const char* file;
    const char* dst;
  } empties[] = {{"", "F", "DST"}, {"SRC", "", "DST"}, {"SRC", "F", ""}};
  for (const auto& e : empties) {
    LogCapture log;
    // The refusal comes before the database is asked, so no batch may follow this mark.
    const size_t mark = journalMark();
    EXPECT_EQ(-1, dao_.insert(e.src, e.file, 1, e.dst, *conn_));
    EXPECT_TRUE(log.has("Can't insert kest file with empty fields"));
    EXPECT_TRUE(batchesSince(mark).empty());
  }
  // A second copy onto the same disk is refused by the table's key.
  EXPECT_EQ(-1, dao_.insert("SRC", "F", 0, "DST", *conn_));
}

TEST_F(KestFileDbTest, ReadsConvertEachColumn) {
  // F has ordinary values, N has NULL in status, size and ingestion date, E has an empty status,
  // and B has a one-character status with a size beyond 32 bits.
  seed("F", 2, "D1");
  seed("N", 1, "D1", "NULL", "NULL", "NULL");
  seed("E", 1, "D1", "''");
  seed("B", 1, "D1", "'1'", "3000000000.7");
  std::vector<KestFile> out;
  ASSERT_EQ(1, dao_.find("F", 2, "D1", out, *conn_));
  const KestFile& f = out[0];
  EXPECT_EQ("F", f.fileId());
  EXPECT_EQ("F.fits", f.fileName());
  EXPECT_EQ(2, f.fileVersion());
  EXPECT_EQ("D1", f.diskId());
  EXPECT_EQ("FITS", f.format());
  // Stored as 1234.9: the fraction is cut off, not rounded.
  EXPECT_EQ(1234, f.fileSize());
  EXPECT_EQ(5000000000LL, f.uncompressedFileSize()) << "beyond 32 bits";
  EXPECT_EQ("Z", f.compression());
  EXPECT_EQ(1, f.ignore());
  EXPECT_EQ("abc123", f.checksum());
  EXPECT_EQ("crc32", f.checksumPlugin());
  // The column holds eight zeros, of which the first character is kept.
  EXPECT_EQ('0', f.fileStatus());
  // The seeded time has no zone and is read as local time, so it is broken down with localtime_r
  // before comparing.
  tm local{};
  time_t t = f.ingestionDate().tv_sec;
  localtime_r(&t, &local);
  EXPECT_EQ(2024, local.tm_year + 1900);
  EXPECT_EQ(4, local.tm_min);
  EXPECT_GT(f.creationDate().tv_sec, 0);

  out.clear();
  ASSERT_EQ(1, dao_.find("N", out, *conn_));
  // NULL and an empty string stay distinguishable: a blank for the first, a zero byte for the
  // second.
  EXPECT_EQ(' ', out[0].fileStatus()) << "NULL status";
  EXPECT_EQ(0, out[0].ingestionDate().tv_sec);
  EXPECT_EQ(0, out[0].fileSize());

  out.clear();
  ASSERT_EQ(1, dao_.find("E", out, *conn_));
  EXPECT_EQ(0, out[0].fileStatus()) << "empty status";

  out.clear();
  // The cast picks the overload that searches by status instead of by file id.
  ASSERT_EQ(1, dao_.find(static_cast<unsigned char>('1'), out, *conn_));
  EXPECT_EQ("B", out[0].fileId()) << "'00000000' is not the status '0'";
  EXPECT_EQ(3000000000LL, out[0].fileSize());
}

TEST_F(KestFileDbTest, FindAppendsAndAnswersTheSizeOfTheVector) {
  seed("F", 1, "D1", "'0'", "1", "'2024-01-03'");
  seed("F", 1, "D2", "'0'", "1", "'2024-01-01'");
  seed("F", 2, "D1", "'0'", "1", "'2024-01-02'");
  seed("G", 1, "D1");
  // Two entries are there beforehand. The three rows of F make 5, loading all four rows makes 9,
  // and the three rows with status '0' make 12, since the eight zeros of G are not matched.
  std::vector<KestFile> out(2);
  EXPECT_EQ(5, dao_.find("F", out, *conn_));
  // The new rows start at index 2: D2 from January 1, then version 2 from January 2, then the row
  // from January 3.
  EXPECT_EQ("D2", out[2].diskId()) << "in order of ingestion date";
  EXPECT_EQ(2, out[3].fileVersion());
  EXPECT_EQ(9, dao_.loadAll(out, *conn_));
  EXPECT_EQ(12, dao_.find(static_cast<unsigned char>('0'), out, *conn_));
}

TEST_F(KestFileDbTest, InsertUpdateAndRemoveOfAFileRow) {
  KestFile file;
  file.fileId("NEW");
  file.fileName("new.fits");
  file.fileVersion(4);
  file.diskId("D9");
  file.format("FITS");
  // Too large for 32 bits, so a narrower type on the way to the table or back would change it.
  file.fileSize(4000000000LL);
  file.uncompressedFileSize(12);
  file.fileStatus('0');
  file.ingestionDate(timeval{1700000000, 250000});
  file.checksum("ignored");
  ASSERT_EQ(1, dao_.insert(file, *conn_));
  std::vector<KestFile> out;
  ASSERT_EQ(1, dao_.find("NEW", 4, "D9", out, *conn_));
  EXPECT_EQ(4000000000LL, out[0].fileSize());
  EXPECT_EQ(1700000000, out[0].ingestionDate().tv_sec);
  EXPECT_EQ("", out[0].checksum()) << "never written";
  EXPECT_EQ('0', out[0].fileStatus());

  // Updates exist in two widths: this one is limited to a version and disk, the next one takes the
  // file id alone.
  EXPECT_EQ(1, dao_.update("NEW", 4, "D9", '9', *conn_));
  EXPECT_EQ("9",
            scalar(std::string("select file_status from ") + FILES + " where file_id = 'NEW'"));
  EXPECT_EQ(1, dao_.update("NEW", '8', *conn_));
  EXPECT_EQ(0, dao_.remove("NEW", 4, "OTHER", *conn_));
  // The row has version 4, yet version 0 removes it. Here zero means no restriction, unlike in the
  // row copy, where it is matched as a version.
  EXPECT_EQ(1, dao_.remove("NEW", 0, "", *conn_));

  LogCapture log;
  EXPECT_EQ(-1, dao_.insert(KestFile(), *conn_));
  EXPECT_TRUE(log.has("Can't insert kest file with empty fileId"));
}

TEST_F(KestFileDbTest, SafeDaoCountsTheRowsOfAFileVersion) {
  seed("F", 1, "D1");
  seed("F", 1, "D2");
  seed("F", 2, "D1");
  KestFilesSafeDAOSyb safe(FILES);
  // Version 1 lies on two disks and each copy counts. Version 7 has no rows and gives 0, while a
  // table that can't be read gives -1, so a caller can tell absence from failure.
  EXPECT_EQ(2, safe.find("F", 1, *conn_));
  EXPECT_EQ(0, safe.find("F", 7, *conn_));
  KestFilesSafeDAOSyb missing("kest..no_such_table");
  EXPECT_EQ(-1, missing.find("F", 1, *conn_));
}

}  // namespace
