// Ferlach against the stand-in server over real volume directories.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Files.h"
#include "VolumeToolFixture.h"

namespace {

using volumetest::makeFile;
using volumetest::ToolRun;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test fills disk_ or other directories as volumes, enters them in the database, runs the
// tool and reads the table back.
class Ferlach : public volumetest::VolumeToolTest {
 protected:
  void SetUp() override {
    // The base class starts the server that addDisk and addRow need.
    VolumeToolTest::SetUp();
    disk_ = workFile("disks/disk1");
    std::filesystem::create_directories(disk_);
  }
  // Mount points have the form host:path. Tests also pass malformed ones to see them refused. The
  // texts go into the SQL unescaped, so they must hold no quote.
  void addDisk(const std::string& name, const std::string& mountPoint) {
    rows("insert into brel..mds (diskname, mount_point, mounted) values ('" + name + "', '" +
         mountPoint + "', 'Y')");
  }
  // The file id is the name up to its first ".", as the configuration gives it.
  void addRow(const std::string& disk, const std::string& fname, int size,
              const std::string& compression, const std::string& format) {
    // "sub/gone/deeper.fits" gives the base name "deeper.fits" and the ID "deeper".
    std::string base = fname.substr(fname.rfind('/') + 1);
    std::string id = base.substr(0, base.find('.'));
    // compression and format are pasted as SQL, so callers pass null or a letter with its quotes,
    // such as 'F'. The -1 stands in the uncompressed size, as the tool leaves it for a file that
    // is not compressed.
    rows("insert into brel..mdfiles values ('" + fname + "', '" + id + "', '" + disk + "', " +
         std::to_string(size) + ", -1, 'C', " + compression + ", " + format + ")");
  }
  // Gives one string per row with tabs between the columns. Nulls show as "-", and the order by
  // fname lets tests compare whole lists.
  std::vector<std::string> files(const std::string& disk) {
    std::vector<std::string> r = rows(
        "select fname, file_id, fsize, uncomp_fsize, isnull(compression, '-'), isnull(format, "
        "'-') from brel..mdfiles where diskname = '" +
        disk + "' order by fname");
    return r;
  }
  ToolRun ferlach(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {},
                  const std::vector<std::string>& unset = {},
                  const std::vector<std::string>& prefix = {}) {
    return run(FERLACH_BIN, args, env, unset, "", prefix);
  }
  std::string disk_;
};

// a.fits matches its row and must stay untouched, c.txt differs in size, the two "gone" rows have
// no file, and the rest are files without a row.
TEST_F(Ferlach, RecordsNewAndChangedFilesAndDropsVanishedOnes) {
  std::string data(3000, 'x');
  makeFile(disk_, "a.fits", std::string(100, 'a'));
  makeFile(disk_, "c.txt", "changed");
  makeFile(disk_, "sub/b.fits.gz", volumetest::gzipBytes(data));
  makeFile(disk_, "sub/d.fits.Z", volumetest::compressBytes(data));
  // The quote in the name would break an SQL statement that did not escape it.
  makeFile(disk_, "sub/it's.fits", "quote");
  makeFile(disk_, "lost+found/y.fits", "skipped");
  makeFile(disk_, "sub/deep/lost+found/x.fits", "skipped too");
  addDisk("disk1", "testhost:" + disk_);
  addRow("disk1", "a.fits", 100, "null", "'F'");
  addRow("disk1", "c.txt", 1, "null", "'R'");
  addRow("disk1", "gone.fits", 5, "null", "'F'");
  addRow("disk1", "sub/gone/deeper.fits", 5, "null", "'F'");

  ToolRun r = ferlach({"-v", "disk1"});
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* line :
       {"Ferlach version 1.14", "Volume disk1 started.", "gone.fits - Removed (from table).",
        "sub/gone/deeper.fits - Removed (from table).", "c.txt - Inserted.",
        "sub/b.fits.gz - Inserted.", "sub/d.fits.Z - Inserted.", "sub/it's.fits - Inserted.",
        "Volume disk1 finished."})
    EXPECT_TRUE(has(r.output, line)) << line << "\n" << r.output;
  // An unchanged file must give no message even in verbose mode.
  EXPECT_FALSE(has(r.output, "a.fits - Inserted.")) << r.output;
  EXPECT_FALSE(has(r.output, "lost+found")) << r.output;
  // Both packed files show 3000, the length of data, as their uncompressed size. c.txt now has 7
  // bytes where its row said 1.
  std::vector<std::string> expected = {
      "a.fits\ta\t100\t-1\t-\tF", "c.txt\tc\t7\t-1\t-\tR",
      "sub/b.fits.gz\tb\t" + std::to_string(volumetest::gzipBytes(data).size()) + "\t3000\tG\tF",
      "sub/d.fits.Z\td\t" + std::to_string(volumetest::compressBytes(data).size()) + "\t3000\tU\tF",
      "sub/it's.fits\tit's\t5\t-1\t-\tF"};
  EXPECT_EQ(files("disk1"), expected);
  EXPECT_TRUE(has(testsupport::readFile(workFile("Ferlach.disk1.log")), "Volume disk1 finished."));

  // The deletions ran on the second connection while the first held the iteration.
  int selectSpid = 0, deleteSpid = 0;
  for (const testsupport::JournalEntry& e : server_->journal()) {
    if (e.kind != "batch") continue;
    // Only the first matching select counts, because the query in files() holds the same text and
    // must not replace the tool's own.
    if (has(e.text, "from brel..mdfiles where diskname = 'disk1'") && !selectSpid)
      selectSpid = e.spid;
    if (has(e.text, "delete from brel..mdfiles")) deleteSpid = e.spid;
  }
  EXPECT_NE(selectSpid, 0);
  EXPECT_NE(deleteSpid, 0);
  EXPECT_NE(selectSpid, deleteSpid);

  // A second run finds nothing to do.
  r = ferlach({"-v", "disk1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(has(r.output, "Inserted")) << r.output;
  EXPECT_FALSE(has(r.output, "Removed")) << r.output;
}

// The two volumes hold the same tree and differ only in the slash after the path, so their rows
// must be equal. old.fits has no file and must vanish from disk1.
TEST_F(Ferlach, TrailingSlashOnTheVolumePathGivesTheSameNames) {
  std::string disk2 = workFile("disks/disk2");
  for (const std::string& root : {disk_, disk2}) makeFile(root, "n/f.fits", "1234");
  addDisk("disk1", "testhost:" + disk_ + "/");
  addDisk("disk2", "testhost:" + disk2);
  addRow("disk1", "old.fits", 1, "null", "'F'");
  ToolRun r = ferlach({"disk1", "disk2"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(files("disk1"), files("disk2"));
  EXPECT_EQ(files("disk1"), std::vector<std::string>{"n/f.fits\tf\t4\t-1\t-\tF"});
}

// Each of the first five volumes fails in its own way. disk1 comes last to show that the run goes
// on after them and still ends with 0.
TEST_F(Ferlach, VolumesThatCannotBeIngestedHereAreSkipped) {
  makeFile(disk_, "f.fits", "1");
  addDisk("remote", "otherhost:" + disk_);
  addDisk("nocolon", disk_);
  addDisk("relative", "testhost:disks/disk1");
  addDisk("missing", "testhost:" + workFile("no/such/dir"));
  addDisk("disk1", "testhost:" + disk_);
  ToolRun r = ferlach({"remote", "unknown", "nocolon", "relative", "missing", "disk1"});
  EXPECT_EQ(r.status, 0) << r.output;
  for (const std::string& line : std::vector<std::string>{
           "Error: Volume remote is mounted remotely on otherhost. Unable to ingest.",
           std::string("Error: Volume unknown not found in archive."),
           "Error: Unable to parse the host from " + disk_ + " for volume nocolon.",
           std::string("Error: Unable to parse the mount point testhost:disks/disk1 for volume "
                       "relative."),
           "Error: Path " + workFile("no/such/dir") +
               " for volume missing does not exist or has wrong permissions."})
    EXPECT_TRUE(has(r.output, line)) << line << "\n" << r.output;
  EXPECT_EQ(files("disk1"), std::vector<std::string>{"f.fits\tf\t1\t-1\t-\tF"});
  // The path given for this volume does exist here, so only the host name keeps its file out of
  // the table.
  EXPECT_TRUE(files("remote").empty());

  r = ferlach({"disk1"}, {}, {"HOST"});
  // The tool returns -7, and the shell keeps the low byte: 256 - 7 = 249.
  EXPECT_EQ(r.status, 256 - 7);
  EXPECT_TRUE(has(r.output, "Error: Unable to read environment variable $HOST.")) << r.output;
}

TEST_F(Ferlach, UsageAndVersion) {
  const std::string usage =
      "Usage: Ferlach [options] [volume ...]\n"
      "                [-v]            - Verbose mode.\n"
      "                [-V]            - Print version and exit.\n"
      "                                volumes(s) must be on cmd line.\n";
  // No arguments, an unknown option, a repeated -v, and -v without a volume all end in the usage
  // text and nothing else.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-x", "disk1"}, {"-v", "-v", "disk1"}, {"-v"}}) {
    ToolRun r = ferlach(args);
    EXPECT_EQ(r.status, 256 - 18);
    EXPECT_EQ(r.output, usage);
  }
  ToolRun r = ferlach({"-V"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.output, "Magnetic-disk volume ingestion")) << r.output;
}

// A file below a directory the tool cannot search still exists: its row stays.
TEST_F(Ferlach, UnsearchableDirectoryKeepsItsRows) {
  makeFile(disk_, "locked/f.fits", "12");
  addDisk("disk1", "testhost:" + disk_);
  addRow("disk1", "locked/f.fits", 2, "null", "'F'");
  // The server's configuration copied into the work directory, which nobody can read
  // when the tool runs as nobody.
  std::filesystem::create_directories(workFile("etc"));
  std::filesystem::copy_file(server_->confPath(), workFile("etc/freetds.conf"));
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    // Root searches any directory: run the tool as nobody, over files it owns.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.path()))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(work_.path().c_str(), 65534, 65534), 0);
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // Mode 0 takes away both reading and searching, so the file below can be neither listed nor
  // examined. This comes after the copying and the change of owner, which still need to get in.
  ASSERT_EQ(chmod((disk_ + "/locked").c_str(), 0), 0);
  ToolRun r =
      ferlach({"disk1"}, {{"FREETDS", work_.path()}, {"FREETDSCONF", workFile("etc/freetds.conf")}},
              {}, prefix);
  // The mode is put back before the checks, so the directory can be entered again whatever they
  // find.
  chmod((disk_ + "/locked").c_str(), 0755);
  // The system error's -17 shows as 239. Its row must survive, since a refused look is no proof
  // that the file is gone.
  EXPECT_EQ(r.status, 256 - 17) << r.output;
  EXPECT_TRUE(has(r.output, "Permission denied")) << r.output;
  EXPECT_FALSE(has(r.output, "Removed")) << r.output;
  EXPECT_EQ(files("disk1"), std::vector<std::string>{"locked/f.fits\tf\t2\t-1\t-\tF"});
}

// The limit counts the whole location with its directory and slash. The first name has exactly 255
// characters and is recorded, the second has 100 + 1 + 155 = 256 and is refused.
TEST_F(Ferlach, LocationNamesOfUpTo255Characters) {
  std::string dir(100, 'a');
  makeFile(disk_, dir + "/" + std::string(149, 'b') + ".fits", "255");  // 100 + 1 + 154
  addDisk("disk1", "testhost:" + disk_);
  ToolRun r = ferlach({"disk1"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(files("disk1").size(), 1u);
  makeFile(disk_, dir + "/" + std::string(150, 'c') + ".fits", "256");
  // The first file is already in the table unchanged, so the -8 can come only from the new one.
  r = ferlach({"disk1"});
  EXPECT_EQ(r.status, 256 - 8);
  EXPECT_TRUE(has(r.output,
                  "Error: Maximum ad file name length of 255 characters was exceeded\n"
                  "       by file : \n" +
                      dir + "/" + std::string(150, 'c') + ".fits"))
      << r.output;
}

}  // namespace
