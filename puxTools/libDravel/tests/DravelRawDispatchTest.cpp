// The dravel program on the raw frames of a night: straight from the archive-server
// stand-in with -S, through an archive request without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "Files.h"
#include "KesmoServerProcess.h"
#include "RawFrames.h"

namespace {

// SetUp writes the header list of this night, so runs that pass it with -d find one.
const std::string NIGHT = "2010-05-03";

// Each test gets its own database, archive server process and directory tree, all describing the
// single frame F1. A test starts the program with run and then checks the raw directory, the
// request tables or err_.
class DravelRawDispatch : public ::testing::Test {
 protected:
  // Static because db_ is initialised with it while the fixture is still being constructed. The
  // schemas cover the archive, kest and calib tables that the tests fill and query.
  static testsupport::DbServer::Options options() {
    testsupport::DbServer::Options o;
    o.schemaFiles = {ZEL_SOURCE_DIR "/db/archive.sql", ZEL_SOURCE_DIR "/db/kest.sql",
                     ZEL_SOURCE_DIR "/db/calib.sql"};
    return o;
  }

  void SetUp() override {
    // The rows place F1 on disk D1 of host kest1. They have to agree with the host id given to
    // main_ and with the disk, id, version and name in addFile below.
    db_.query(
        "insert into kest..kest_hosts values ('kest1', 'hq.site')\n"
        "insert into kest..kest_disks values ('D1', 'kest1')\n"
        "insert into kest..kest_files (file_id, file_name, file_version, disk_id, file_size, "
        "file_status) values ('F1', 'F1.fits', 1, 'D1', 11, '00000000')\n");
    main_.addFile("D1", "F1", 1, "F1.fits", "frame one\n");
    // Two logins are written, one for the delivery user and one for the database, both with
    // enciphered passwords.
    env_.home().writeDbrc("dravel username " + DELIVERY_USER + " " +
                          testsupport::DbrcHome::encipher(DELIVERY_PASSWORD) + "\n" +
                          "ZEBSRV observations " + db_.user() + " " +
                          testsupport::DbrcHome::encipher(db_.password()) + "\n");
    testsupport::writeFile(env_.hdrList(NIGHT), "F1.hdr\n");
    // The program reads the whole configuration file, not only the archive servers.
    testsupport::writeFile(env_.file("dravel.cfg"), "KESMO clusters: " + main_.address() +
                                                        "\nProduct to download: ALL\n"
                                                        "Enable extension downloading: N\n"
                                                        "Enable broken template shifting: N\n");
  }

  // Returns the exit status and leaves standard error in err_, where the next run replaces it.
  // Output files are numbered, so an earlier run's files stay.
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{DRAVEL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess::Options o;
    const std::string n = std::to_string(runs_++);
    o.outputPath = env_.file("out" + n);
    o.errorPath = env_.file("err" + n);
    o.environment = {{"PUX_CONFIG_DIR", env_.mon() + "/.."},
                     {"ZEL_DRAVEL_DB_SERVER", db_.serverName()}};
    testsupport::ChildProcess child(argv, o);
    const int status = child.wait();
    err_ = testsupport::readFile(o.errorPath);
    return status;
  }

  // The order of the members matters: env_ is built from the address of main_, so the server has
  // to be declared, and thus started, before it.
  testsupport::DbServer db_{options()};
  KesmoServerProcess main_{{"--domain", "hq.site", "--host-id", "kest1"}};
  RawFrames env_{main_.address()};
  std::string err_;
  int runs_ = 0;
};

TEST_F(DravelRawDispatch, SynchroFetchesStraightFromTheArchiveServer) {
  EXPECT_EQ(0, run({"-q", "-t", "r", "-d", NIGHT, "-S"}));
  // The contents are compared, not just the name, so an empty or partial file would fail.
  EXPECT_EQ("frame one\n", testsupport::readFile(env_.raw() + "/F1.fits")) << err_;
  EXPECT_EQ(0u, db_.query("select * from archive..rt_requests").size());
}

TEST_F(DravelRawDispatch, WithoutSynchroFilesAnArchiveRequest) {
  EXPECT_EQ(0, run({"-q", "-t", "r", "-d", NIGHT}));
  EXPECT_EQ(1u, db_.query("select * from archive..rt_requests").size()) << err_;
  EXPECT_FALSE(db_.query("select fname from archive..rt_reqfiles").empty());
}

// -t p passes the guard without a date, list or dp_id: the record goes to the
// calibration download as it is, without an output path, then with one.
TEST_F(DravelRawDispatch, CalibrationsAloneRunTheCalibrationDownload) {
  // calib_tables lists the two product tables, and B1 has a row in each of them.
  db_.query(
      "insert into calib..calib_tables values ('data_products', 'INSTR')\n"
      "insert into calib..calib_tables values ('instr_products', 'INSTR')\n"
      "insert into calib..data_products values ('B1', 'b1.fits', 55300, 'MASTER_BIAS', "
      "'INSTR')\n"
      "insert into calib..instr_products values ('B1', 12, 'DARK', 1)\n");
  EXPECT_EQ(0, run({"-q", "-t", "p"}));
  // The two blanks enclose the missing output path, which is printed as an empty text.
  EXPECT_EQ("\nDirectory  not valid\n", err_);
  EXPECT_TRUE(db_.query("select * from archive..rt_requests").empty());

  const std::string out = env_.file("calib");
  // The output directory has to exist before the run, since the first run has just shown an
  // invalid one being refused.
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  EXPECT_EQ(0, run({"-q", "-t", "p", "-o", out}));
  EXPECT_EQ(std::vector<std::string>{"B1"},
            db_.query("select dataset_name from archive..rt_reqfiles"))
      << err_;
  // The request carries the output path with the host in front as its destination.
  EXPECT_EQ(std::vector<std::string>{"opshost:" + out},
            db_.query("select destination from archive..rt_requests"));
}

// Each row ends with status 0 after its message, and nothing is downloaded.
TEST_F(DravelRawDispatch, DpIdDownloadsNotYetImplemented) {
  const std::string raw = "Raw_fits download by dp_id not yet implemented - exit -";
  const std::string calib = "mcalib download by dp_id not yet implemented - exit -";
  // With onStderr false the message must be absent from standard error and is expected in the log
  // alone.
  struct Row {
    std::vector<std::string> args;
    std::string text;
    bool onStderr;
  };
  const std::vector<Row> rows = {
      {{"-q", "-t", "r", "-p", "X", "-d", NIGHT}, raw, true},
      {{"-q", "-t", "r", "-l", "a", "-o", env_.file("out"), "-p", "X"}, raw, false},
      {{"-q", "-t", "p", "-p", "X"}, calib, true},
  };
  for (const Row& row : rows) {
    // args[2] is the data type, r or p; together with the channel it tells the three rows apart.
    SCOPED_TRACE(row.args[2] + (row.onStderr ? " stderr" : " log only"));
    struct stat info;
    const std::string logPath = env_.mon() + "/dravel.log";
    // The rows share one log file, and the first two expect the same text. Searching from the old
    // size, or from 0 when there is no log yet, keeps the second row from passing on the first
    // row's record.
    const size_t logBefore = stat(logPath.c_str(), &info) == 0 ? info.st_size : 0;
    EXPECT_EQ(0, run(row.args));
    EXPECT_EQ(err_.find(row.text) != std::string::npos, row.onStderr) << err_;
    const std::string log = testsupport::readFile(logPath);
    EXPECT_NE(log.find("[ERROR] " + row.text, logBefore), std::string::npos) << log;
  }
  // After all rows the request table and the raw directory are still empty.
  EXPECT_EQ(0u, db_.query("select * from archive..rt_requests").size());
  EXPECT_TRUE(testsupport::entryNames(env_.raw()).empty());
}

}  // namespace
