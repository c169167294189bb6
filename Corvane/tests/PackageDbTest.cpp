// The package object against the stand-in server: the set-ups of the modes, the
// programmes' searches (the statements sent) and the file selection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Files.h"
#include "GenObsProg.h"
#include "ObsProgPackageSyb.h"
#include "PackerTestSupport.h"
#include "StorageDbTest.h"

namespace {

using corvanetest::commandLine;
using corvanetest::splitLogLines;
using corvanetest::standardOutput;
using testsupport::writeFile;
using Programme = GenObsProg<ObservationServiceSyb, StorageServiceSyb>;

// Starts from cleared packer tables with one media type and one mounted disk, runs the package
// object from a command line, and reads the outcome from its public fields and from the journal of
// statements.
class PackageDbTest : public corvanetest::CorvaneDbSuite {
 protected:
  void SetUp() override {
    CorvaneDbSuite::SetUp();
    clearPackerTables();
    db().query("insert into brel..mediaTypes (media_type) values ('LTO')");
    db().query(
        "insert into brel..mds (diskname, mount_point, mounted) values ('disk7', '/md', 'Y')");
  }
  // A request of the media tables with one file row per (id, filename).
  static void request(int id, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    db().query("insert into brel..media (media_request_id, media_request_name, host) values (" +
               std::to_string(id) + ", '" + name + "', 'here')");
    for (const auto& f : files)
      db().query(
          "insert into brel..media_files (file_id, filename, media_request_id, status) values ('" +
          f.first + "', '" + f.second + "', " + std::to_string(id) + ", 'R')");
  }
  // The result comes back by reference so that a test can still inspect the package after a failed
  // configure(). Log lines share standard output with the program's text and carry changing times,
  // so they are removed before the output is handed over.
  std::unique_ptr<ObsProgPackageSyb> configured(const std::vector<std::string>& words, int& result,
                                                std::string* output = nullptr) {
    auto package = std::make_unique<ObsProgPackageSyb>(commandLine(words));
    const std::string text = standardOutput([&] { result = package->configure(); });
    if (output) *output = splitLogLines(text).text;
    return package;
  }
  // Adds a product together with a valid copy on the mounted disk. Without the copy, a search that
  // finds the product would fail at the location step.
  static void frame(const std::string& dpId, const std::string& prog, const std::string& ins,
                    double mjd, const std::string& cat = "SCIENCE") {
    db().query("insert into observations..data_products values ('" + dpId + "', '" + prog + "', '" +
               ins + "', " + RawDataProductDAO<ServiceConnectionSyb>::mjdText(mjd) + ", 1, '" +
               cat + "')");
    db().query(
        "insert into brel..mdfiles (fname, file_id, diskname, fsize, uncomp_fsize, status) "
        "values ('n/" +
        dpId + ".fits', '" + dpId + "', 'disk7', 10, 10, 'C')");
  }
  // The statements of the calibration searches since mark.
  std::vector<std::string> calibSearches(size_t mark) {
    std::vector<std::string> found;
    // Science searches contain dp_cat<>'CALIB', which this text does not match, so they are left
    // out along with the location lookups.
    for (const std::string& text : batchesSince(mark))
      if (text.find("dp_cat='CALIB'") != std::string::npos) found.push_back(text);
    return found;
  }

  testsupport::TempDir stage_{"packer-stage"};
};

// A plain start date begins at 0.75 of that day: 5 March is 55260, giving 55260.75. A plain end
// date closes at 0.75 of the following day, so 7 March, 55262, gives 55263.75. These bounds carry
// offsets of -0.25 and 0.5; a bound with a time of day is used as given, with offset 0. A missing
// or unreadable end becomes start plus one day.
TEST_F(PackageDbTest, CreateWindowsWaitsAndCopies) {
  const struct {
    std::vector<std::string> extra;
    double start, end, startOffset, endOffset;
    // The wait is given in minutes and kept in seconds: 15 becomes 900, and the default is 600.
    // Copies default to 1, also when the value is not a number, but an explicit 0 is kept for
    // both.
    int wait, copies;
  } cases[] = {
      {{"-s", "2010-03-05"}, 55260.75, 55261.75, -0.25, 0.5, 600, 1},
      {{"-s", "2010-03-05", "-e", "2010-03-07", "-w", "15", "-n", "3"},
       55260.75,
       55263.75,
       -0.25,
       0.5,
       900,
       3},
      {{"-s", "2010-03-05T12:00:00", "-e", "2010-03-06T06:00:00", "-w", "0", "-n", "0"},
       55260.5,
       55261.25,
       0,
       0,
       0,
       0},
      {{"-s", "2010-03-05T12:00:00", "-e", "2010-13-45", "-n", "x"},
       55260.5,
       55261.5,
       0,
       0,
       600,
       1},
      {{"-s", "2010-03-05", "-e", "2010-03-06T00:00:00"}, 55260.75, 55261.0, -0.25, 0, 600, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"-p", "np7", "-m", "DVD", "-d", stage_.path(), "R1", "R2"};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    // Preset to a value that no case expects, so a result left unset cannot pass.
    int result = -2;
    auto package = configured(words, result);
    SCOPED_TRACE(c.extra[1]);
    ASSERT_EQ(0, result);
    EXPECT_EQ(0, package->operationToBePerformed_);
    EXPECT_DOUBLE_EQ(c.start, package->startTime_);
    EXPECT_DOUBLE_EQ(c.end, package->endTime_);
    EXPECT_DOUBLE_EQ(c.startOffset, package->startTimeOffset_);
    EXPECT_DOUBLE_EQ(c.endOffset, package->endTimeOffset_);
    EXPECT_EQ(c.wait, package->wait_);
    EXPECT_EQ(c.copies, package->numCopies_);
    ASSERT_EQ(2u, package->progSet_.size());
    // Programmes keep their command-line order.
    EXPECT_EQ("R2", package->progSet_[1]->getProgId());
  }
}

// The missing directory does not end the checks: the media type is tested too, and both messages
// are printed. The programme is registered although the result is -1, so a filled progSet_ does
// not mean that the configuration succeeded.
TEST_F(PackageDbTest, CreateChecksPrintBothFailuresAndStillRegisterProgrammes) {
  int result = 0;
  std::string output;
  auto package = configured({"-p", "np7", "-m", "CD", "-d", stage_.file("none"), "-s", "2010-03-05",
                             "-x", "h1:/red,,h2:/r", "R1"},
                            result, &output);
  EXPECT_EQ(-1, result);
  EXPECT_EQ(stage_.file("none") +
                " does not exist\nMedia type no correct. Please choose among : DVD LTO \n",
            output);
  EXPECT_EQ(1u, package->progSet_.size());
  // Unlike the instrument list of the calibration search, this list keeps the empty entry between
  // two commas, so positions match the command line.
  EXPECT_EQ((std::vector<std::string>{"h1:/red", "", "h2:/r"}), package->reducedFilesLocations_);
}

// The operation is recorded even when configure() fails: 1 for -a, 2 for -u, 3 for -r and 4 for
// -c. For -u, a file is matched to the package by its base name, so /not/here/XA.fits selects the
// recorded XA.fits although the directories differ, whereas other.fits matches nothing and fails.
TEST_F(PackageDbTest, ExistingPackageModes) {
  request(12, "np7",
          {{"XA.2010-03-05T01:00:00.000", "P1/2010-03-04/SCIENCE/XA.fits"},
           {"notes.txt", "ADDITIONAL/notes.txt"}});
  const struct {
    std::vector<std::string> words;
    int result, operation;
    size_t selected;
  } cases[] = {
      {{"-p", "np7", "-d", "/stage", "-c"}, 0, 4, 0},
      {{"-p", "nope", "-d", "/stage", "-c"}, -1, 4, 0},
      {{"-p", "nope", "-d", "/stage", "-a", stage_.path()}, -1, 1, 0},
      {{"-p", "np7", "-d", "/stage", "-u", "/elsewhere/other.fits"}, -1, 2, 0},
      {{"-p", "np7", "-d", "/stage", "-u", "/not/here/XA.fits", "ADDITIONAL/notes.txt"}, 0, 2, 2},
      {{"-p", "np7", "-d", "/stage", "-r", "/stage/12.np7/ADDITIONAL/notes.txt"}, -1, 3, 0},
  };
  for (const auto& c : cases) {
    int result = -2;
    auto package = configured(c.words, result);
    SCOPED_TRACE(c.words[1] + " " + c.words[4]);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.operation, package->operationToBePerformed_);
    EXPECT_EQ(c.selected, package->dataFileSet_.size());
    if (c.result == 0 && c.operation != 1) {
      EXPECT_EQ(12, package->packageId_);
    }
  }
}

TEST_F(PackageDbTest, LocalSelection) {
  const std::string dir = stage_.file("extra");
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/a").c_str(), 0755);
  ::mkdir((dir + "/b").c_str(), 0755);
  writeFile(dir + "/a/same.txt", "1");
  writeFile(dir + "/b/same.txt", "2");
  writeFile(dir + "/b/other.txt", "3");
  writeFile(stage_.file("a.fits"), "a");
  auto package = std::make_unique<ObsProgPackageSyb>(commandLine({}));
  const std::vector<MediaFile> inPackage{
      MediaFile("data.fits", "P1/2010-03-04/SCIENCE/data.fits", 1, 1, 'N', 'R')};
  EXPECT_EQ(-1, package->insertLocalDirectory(stage_.file("a.fits"), inPackage));
  EXPECT_EQ(-1, package->insertLocalDirectory(stage_.file("missing"), inPackage));
  package->insertLocalDirectory(dir, inPackage);
  // Nothing listens there: the listing fails and adds nothing.
  package->insertRemoteDirectory("127.0.0.4", "/data/", inPackage);
  ASSERT_EQ(2u, package->dataFileSet_.size());
  for (const RawDataProduct& p : package->dataFileSet_) {
    EXPECT_EQ("ADDITIONAL", p.dpCat_);
    EXPECT_EQ(p.dpId_, CorvaneDef::basename(p.magDiskFile_.fname_));
  }
}

TEST_F(PackageDbTest, PackageDirectoryItselfSelectsItsProgrammeFiles) {
  const std::string pkg = stage_.file("12.np7");
  // Parents come before children because mkdir creates one level at a time; the first, empty
  // suffix makes the package directory itself.
  for (const char* d : {"", "/P1", "/P1/2010-03-04", "/P1/2010-03-04/SCIENCE", "/ADDITIONAL"})
    ::mkdir((pkg + d).c_str(), 0755);
  writeFile(pkg + "/P1/2010-03-04/SCIENCE/XA.fits", "x");
  writeFile(pkg + "/ADDITIONAL/notes.txt", "n");
  const std::vector<MediaFile> files{
      MediaFile("XA.2010", "P1/2010-03-04/SCIENCE/XA.fits", 1, 1, 'N', 'R'),
      MediaFile("notes.txt", "ADDITIONAL/notes.txt", 1, 1, 'N', 'R')};
  auto package = std::make_unique<ObsProgPackageSyb>(commandLine({}));
  package->findFilesToHandle(pkg, files);
  // Both files exist on disk and are recorded, yet naming the package directory leaves out the one
  // under ADDITIONAL. The selected product takes its id and relative path from the record, so the
  // id is XA.2010 and not the file name XA.fits.
  ASSERT_EQ(1u, package->dataFileSet_.size());
  EXPECT_EQ("XA.2010", package->dataFileSet_.begin()->dpId_);
  EXPECT_EQ("P1/2010-03-04/SCIENCE/XA.fits", package->dataFileSet_.begin()->magDiskFile_.fname_);
}

// With adjustments, the window is laid around the science frames found: 100.1 - 0.5 = 99.6 and
// 101.9 + 0.5 = 102.4. With zero adjustments the requested bounds 100 and 102 are used. P0 has no
// science frame, so its adjustments apply to the requested bounds instead, giving 99.5 and 102.5.
TEST_F(PackageDbTest, ProgrammeWindowsOfTheCalibrationSearch) {
  frame("XA.1", "P1", "XA", 100.1);
  frame("XA.2", "P1", "XA", 101.9);
  frame("C.1", "P9", "XA", 99.7, "CALIB");
  frame("C.2", "P0", "XB", 100.5, "CALIB");
  const struct {
    const char* prog;
    double startAdj, endAdj;
    const char* window;
  } cases[] = {
      {"P1", -0.5, 0.5, "mjd_obs between 99.6 and 102.4"},
      {"P1", 0, 0, "mjd_obs between 100 and 102"},
      {"P0", -0.5, 0.5, "mjd_obs between 99.5 and 102.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    Programme prog(c.prog, corvanetest::ALIAS);
    const size_t mark = journalMark();
    EXPECT_EQ(0, prog.fetchData(100.0, c.startAdj, 102.0, c.endAdj, {}, {}));
    const std::vector<std::string> searches = calibSearches(mark);
    ASSERT_EQ(1u, searches.size());
    EXPECT_NE(std::string::npos, searches[0].find(c.window)) << searches[0];
    // Without science frames there is no instrument to search by, so P0's calibrations are sought
    // by programme id. For P1 the instrument of its frames is used, whatever programme the
    // calibrations belong to.
    const bool byProgramme = std::string(c.prog) == "P0";
    EXPECT_EQ(byProgramme, searches[0].find("prog_id = 'P0'") != std::string::npos);
    EXPECT_EQ(!byProgramme, searches[0].find("ins_id in ('XA')") != std::string::npos);
  }
}

// Files already recorded in the package are left out of the selection. When that leaves nothing,
// the result is still 0, so an empty set is a normal outcome and not an error.
TEST_F(PackageDbTest, RecordedFilesAreNotFetchedAgain) {
  frame("XA.1", "P1", "XA", 100.1);
  frame("XA.2", "P1", "XA", 100.2);
  Programme prog("P1", corvanetest::ALIAS);
  const std::vector<MediaFile> previous{MediaFile("XA.1", "P1/x/SCIENCE/XA.1", 1, 1, 'N', 'R')};
  EXPECT_EQ(0, prog.fetchData(100.0, 0, 101.0, 0, previous, {}));
  ASSERT_EQ(1u, prog.getDataFileSet().size());
  EXPECT_EQ("XA.2", prog.getDataFileSet().begin()->dpId_);
  const std::vector<MediaFile> both{previous[0],
                                    MediaFile("XA.2", "P1/x/SCIENCE/XA.2", 1, 1, 'N', 'R')};
  // A new object is used so that the XA.2 selected by the first one cannot appear in this result.
  Programme again("P1", corvanetest::ALIAS);
  EXPECT_EQ(0, again.fetchData(100.0, 0, 101.0, 0, both, {}));
  EXPECT_TRUE(again.getDataFileSet().empty());
}

// Instruments are taken in product order, and a name already contained in the list text is not
// added. XAB followed by XA therefore gives XAB, while XA followed by XAB gives both.
TEST(ObsProgTest, InstrumentListAndDirectoryName) {
  std::set<RawDataProduct> set;
  RawDataProduct a("1"), b("2");
  a.insId_ = "XAB";
  b.insId_ = "XA";
  set.insert(a);
  set.insert(b);
  EXPECT_EQ("XAB", Programme::instrumentList(set));
  // The set holds copies, so changing a and b has no effect on it until it is cleared and filled
  // again.
  set.clear();
  a.insId_ = "XA";
  b.insId_ = "XAB";
  set.insert(a);
  set.insert(b);
  EXPECT_EQ("XA,XAB", Programme::instrumentList(set));
  // Parentheses are dropped wherever they stand, paired or not, while dots and dashes stay.
  EXPECT_EQ("075.B-0123A", Programme::directoryName("075.B-0123(A)"));
  EXPECT_EQ("ABC", Programme::directoryName("A(B)C)"));
}

}  // namespace
