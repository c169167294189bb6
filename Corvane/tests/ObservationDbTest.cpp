// Raw products of a programme or of instruments in a window, and where their valid
// copies lie on mounted disks.
#include <gtest/gtest.h>

#include "ObservationService.h"
#include "ServiceConnectionSyb.h"
#include "StorageDbTest.h"

namespace {

using corvanetest::ALIAS;
using testsupport::LogCapture;
using Observations = ObservationService<ServiceConnectionSyb>;
using ProductDAO = RawDataProductDAO<ServiceConnectionSyb>;
using DiskFileDAO = MagDiskFileDAO<ServiceConnectionSyb>;

// Fixed head of every product search these tests compare. The expected text is completed with the
// two window bounds, the category condition and then the programme or instrument condition, in
// that order, so a change in the wording or order of the statement breaks the comparisons.
const char* const SELECT =
    "select prog_id, dp_id, ins_id, mjd_obs, ob_id, dp_cat from observations..data_products "
    "where mjd_obs between ";

// Gives each test empty product, file and disk tables plus three disks, two mounted and one not.
// Whether a product can be located then depends on the disk and status the test passes to copy().
class ObservationDbTest : public corvanetest::CorvaneDbSuite {
 protected:
  void SetUp() override {
    CorvaneDbSuite::SetUp();
    db().query("delete from observations..data_products");
    db().query("delete from brel..mdfiles");
    db().query("delete from brel..mds");
    db().query(
        "insert into brel..mds (diskname, mount_point, mounted) values ('disk7', '/md/disk7', "
        "'Y')");
    db().query(
        "insert into brel..mds (diskname, mount_point, mounted) values ('disk8', '/md/disk8', "
        "'Y')");
    db().query(
        "insert into brel..mds (diskname, mount_point, mounted) values ('off', '/md/off', 'N')");
  }
  // The category is spliced in as a finished SQL literal, quotes included, so a caller can also
  // pass null. The ids are quoted here but not escaped, so a quote inside one must arrive doubled,
  // as in P''1.
  static void product(const std::string& dpId, const std::string& prog, double mjd,
                      const std::string& cat = "'SCI'", const std::string& ins = "INS1") {
    // There is no column list, so the values must follow the table's own order: dp_id, prog_id,
    // ins_id, mjd_obs, ob_id, dp_cat. The search selects the same columns in a different order.
    db().query("insert into observations..data_products values ('" + dpId + "', '" + prog + "', '" +
               ins + "', " + ProductDAO::mjdText(mjd) + ", 77, " + cat + ")");
  }
  // The disk name is part of the file name, which keeps several copies of one product apart: A on
  // disk7 becomes n/A.disk7. The uncompressed size is twice the size, so a mix-up of the two
  // columns shows as 100 against 200.
  static void copy(const std::string& dpId, const std::string& disk, const std::string& status,
                   int size = 100) {
    db().query(
        "insert into brel..mdfiles (fname, file_id, diskname, fsize, uncomp_fsize, "
        "status, compression, format) values ('n/" +
        dpId + "." + disk + "', '" + dpId + "', '" + disk + "', " + std::to_string(size) + ", " +
        std::to_string(size * 2) + ", '" + status + "', ' ', 'F')");
  }
  // Joins id and category, so that one comparison checks both which products were found and how
  // they were classified.
  static std::set<std::string> ids(const std::set<RawDataProduct>& set) {
    std::set<std::string> out;
    for (const RawDataProduct& p : set) out.insert(p.dpId_ + "=" + p.dpCat_);
    return out;
  }
};

// With five digits before the point, ten remain after it. So 54000.123456789012345 becomes
// 54000.1234567890 and loses its trailing zero, while 54000.999999999999 rounds up to 54001.
TEST(RawDataProductDAOText, BoundsHaveFifteenSignificantDigits) {
  const struct {
    double mjd;
    const char* text;
  } cases[] = {{54000.75, "54000.75"},
               {54001.0, "54001"},
               {54000.123456789012345, "54000.123456789"},
               {54000.999999999999, "54001"},
               {1e-20, "1e-20"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, ProductDAO::mjdText(c.mjd)) << c.text;
}

// A and B lie exactly on the two bounds and are found. C is 0.01 past the end, D belongs to
// another programme and E is a calibration, so each is excluded for a different reason.
TEST_F(ObservationDbTest, ScienceWindowIncludesBothEndsAndLocatesEveryProduct) {
  product("A", "P1", 54000.75);
  product("B", "P1", 54001.75);
  product("C", "P1", 54001.76);
  product("D", "P2", 54001.0);
  product("E", "P1", 54001.0, "'CALIB'");
  // Every product gets a valid copy, because one product without a location would turn the whole
  // result into -1 and hide what the search itself did.
  for (const char* id : {"A", "B", "C", "D", "E"}) copy(id, "disk7", "C");
  std::set<RawDataProduct> set;
  const size_t mark = journalMark();
  Observations service(ALIAS);
  EXPECT_EQ(2, service.findScienceFiles("P1", 54000.75, 54001.75, set));
  const std::vector<std::string> sent = batchesSince(mark);
  // One search and then one location lookup for each product found: 1 + 2 = 3 batches. The
  // assertion is fatal because the entries are indexed below.
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(std::string(SELECT) + "54000.75 and 54001.75 and dp_cat<>'CALIB' and prog_id = 'P1'",
            sent[0]);
  EXPECT_EQ(
      "select f.fname, f.fsize, f.uncomp_fsize, m.diskname, m.mount_point from brel..mds m, "
      "brel..mdfiles f where f.file_id = 'A' and f.status = 'C' and m.mounted = 'Y' and "
      "f.diskname = m.diskname",
      sent[1]);
  EXPECT_EQ((std::set<std::string>{"A=SCIENCE", "B=SCIENCE"}), ids(set));
  const RawDataProduct& a = *set.begin();
  EXPECT_EQ("n/A.disk7", a.magDiskFile_.fname_);
  EXPECT_EQ("/md/disk7", a.magDiskFile_.magDisk_.mountPoint_);
  EXPECT_EQ(100, a.magDiskFile_.fsize_);
  EXPECT_EQ(200, a.magDiskFile_.uncompFSize_);
  EXPECT_EQ(77, a.obId_);
  EXPECT_EQ("P1", a.progId_);
  EXPECT_DOUBLE_EQ(54000.75, a.mjdObs_);

  // A later finder adds to the set and locates the whole set again.
  EXPECT_EQ(1, service.findCalibFiles("P1", 54000.0, 54002.0, set));
  // The return value 1 counts the rows of this search, not the size of the set, which now holds
  // three products.
  EXPECT_EQ((std::set<std::string>{"A=SCIENCE", "B=SCIENCE", "E=CALIB"}), ids(set));
}

// The comparison is exact and case-sensitive, so calib and CALIBX count as science. D is in
// neither result: a null category satisfies neither dp_cat='CALIB' nor dp_cat<>'CALIB'.
TEST_F(ObservationDbTest, CategoryIsCalibOnlyForExactlyCalib) {
  product("A", "P1", 54000.0, "'calib'");
  product("B", "P1", 54000.0, "'CALIBX'");
  product("C", "P1", 54000.0, "''");
  product("D", "P1", 54000.0, "null");
  product("E", "P1", 54000.0, "'CALIB'");
  for (const char* id : {"A", "B", "C", "D", "E"}) copy(id, "disk7", "C");
  Observations service(ALIAS);
  std::set<RawDataProduct> science;
  EXPECT_EQ(3, service.findScienceFiles("P1", 53999.0, 54001.0, science));
  EXPECT_EQ((std::set<std::string>{"A=SCIENCE", "B=SCIENCE", "C=SCIENCE"}), ids(science));
  std::set<RawDataProduct> calib;
  EXPECT_EQ(1, service.findCalibFiles("P1", 53999.0, 54001.0, calib));
  EXPECT_EQ((std::set<std::string>{"E=CALIB"}), ids(calib));
}

TEST_F(ObservationDbTest, InstrumentListsAndProgrammeQuotes) {
  // The programme id as an SQL literal: P'1.
  product("A", "P''1", 54000.0, "'CALIB'", "INS1");
  product("B", "P''1", 54000.0, "'CALIB'", "INS2");
  product("C", "P''1", 54000.0, "'CALIB'", "INS3");
  for (const char* id : {"A", "B", "C"}) copy(id, "disk7", "C");
  Observations service(ALIAS);
  std::set<RawDataProduct> set;
  size_t mark = journalMark();
  // The list is split at commas and the empty entry is dropped, so INS1,,INS3 yields two names in
  // the condition and the INS2 product stays out.
  EXPECT_EQ(2, service.findCalibFilesByInst("INS1,,INS3", 53999.0, 54001.0, set));
  EXPECT_EQ(std::string(SELECT) +
                "53999 and 54001 and dp_cat='CALIB' and (ins_id in ('INS1', "
                "'INS3'))",
            batchesSince(mark).at(0));
  EXPECT_EQ((std::set<std::string>{"A=CALIB", "C=CALIB"}), ids(set));

  LogCapture log;
  mark = journalMark();
  // NO_INST is refused before anything reaches the server, which is why the journal since the mark
  // must be empty.
  EXPECT_EQ(-1, service.findCalibFilesByInst("NO_INST", 53999.0, 54001.0, set));
  EXPECT_TRUE(log.has("Files retrieval failed for NO_INST"));
  EXPECT_TRUE(batchesSince(mark).empty());

  std::set<RawDataProduct> quoted;
  // The caller passes the raw id P'1 and the service doubles the quote itself. The log message
  // shows the resulting literal, not the raw id.
  EXPECT_EQ(3, service.findCalibFiles("P'1", 53999.0, 54001.0, quoted));
  EXPECT_TRUE(log.has("Files retrieval succeeded for prog 'P''1'"));
}

// The count follows the rows and gives 2, but the set treats products with the same dp_id as equal
// even though their times differ, so it keeps one.
TEST_F(ObservationDbTest, DuplicateDpIdIsCountedTwiceAndAddedOnce) {
  product("A", "P1", 54000.0);
  product("A", "P1", 54000.1);
  copy("A", "disk7", "C");
  Observations service(ALIAS);
  std::set<RawDataProduct> set;
  EXPECT_EQ(2, service.findScienceFiles("P1", 53999.0, 54001.0, set));
  EXPECT_EQ(1u, set.size());
}

// Each product misses one condition of the lookup: A's copy has status E, and B's copy is on the
// unmounted disk. The finder returns -1 yet leaves both in the set without a file name, so callers
// must check the result before using the locations.
TEST_F(ObservationDbTest, ProductsWithoutMountedCopyFailAndStayInTheSet) {
  product("A", "P1", 54000.0);
  product("B", "P1", 54000.0);
  copy("A", "disk7", "E");
  copy("B", "off", "C");
  Observations service(ALIAS);
  std::set<RawDataProduct> set;
  LogCapture log;
  EXPECT_EQ(-1, service.findScienceFiles("P1", 53999.0, 54001.0, set));
  EXPECT_TRUE(log.has("Science files retrieval failed for P1"));
  EXPECT_TRUE(log.has("Find file location failed for A name  size 0 "));
  ASSERT_EQ(2u, set.size());
  EXPECT_EQ("", set.begin()->magDiskFile_.fname_);

  std::set<RawDataProduct> none;
  // Finding no product is not a failure: the result is 0 with its own message, distinct from the
  // -1 for products that cannot be located.
  EXPECT_EQ(0, service.findScienceFiles("P9", 53999.0, 54001.0, none));
  EXPECT_TRUE(log.has("No Science files retrieved for P9"));
}

// The sizes identify the copies. Of A's sizes 1, 2 and 3, the third is on the unmounted disk, so 2
// is the last row that qualifies and overwrites the first.
TEST_F(ObservationDbTest, DiskLocationIsTheLastValidMountedCopy) {
  copy("A", "disk7", "C", 1);
  copy("A", "disk8", "C", 2);
  copy("A", "off", "C", 3);
  copy("B", "disk7", "E", 4);
  ServiceConnectionSyb conn(ALIAS);
  ASSERT_EQ(0, conn.acquire());
  DiskFileDAO dao("brel..mdfiles", "brel..mds");

  MagDiskFile a("A");
  ASSERT_EQ(0, dao.findFileLocation(a, conn));
  EXPECT_EQ(2, a.fsize_);
  EXPECT_EQ("disk8", a.magDisk_.diskName_);
  EXPECT_EQ("n/A.disk8", a.fname_);
  EXPECT_EQ("", a.diskName_);  // the lookup leaves the record's own disk name

  // Three ways to miss: a copy with the wrong status, an id without rows, and a record built from
  // disk and file name, which carries no file id to search by.
  struct Case {
    const char* name;
    MagDiskFile file;
  } misses[] = {{"invalid copy", MagDiskFile("B")},
                {"unknown id", MagDiskFile("Z")},
                {"no file id", MagDiskFile("disk7", "n/A.disk7")}};
  for (Case& c : misses) {
    // Preset values show that a failed lookup leaves the record as it was instead of clearing or
    // half filling it.
    c.file.fname_ = "kept";
    c.file.fsize_ = 9;
    c.file.magDisk_.mountPoint_ = "/kept";
    LogCapture log;
    EXPECT_EQ(-1, dao.findFileLocation(c.file, conn)) << c.name;
    EXPECT_TRUE(log.has("Could not retrieve any file location")) << c.name;
    EXPECT_EQ("kept", c.file.fname_) << c.name;
    EXPECT_EQ(9, c.file.fsize_) << c.name;
    EXPECT_EQ("/kept", c.file.magDisk_.mountPoint_) << c.name;
  }
}

}  // namespace
