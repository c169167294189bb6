// Calvoss against the stand-in server, over volume trees with markers.
#include <unistd.h>

#include "Files.h"
#include "VolumeToolFixture.h"

namespace {

using volumetest::makeMarker;
using volumetest::ToolRun;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs the built program as a child process and judges it by its exit status, its output and the
// rows left in mfsvolumes. Tests put their rows in with addVolume before the run and read them
// back with mounts.
class Calvoss : public volumetest::VolumeToolTest {
 protected:
  // input is what the program reads from standard input; left empty, the first question meets the
  // end of input.
  ToolRun calvoss(const std::vector<std::string>& args, const std::string& input = "") {
    return run(CALVOSS_BIN, args, {}, {}, input);
  }
  void addVolume(const std::string& archive, const std::string& name, const std::string& type,
                 const std::string& created, int crc, const std::string& host = "",
                 const std::string& mount = "") {
    // An empty host or mount point is stored as null, the state of a volume that is not mounted.
    auto text = [](const std::string& v) { return v.empty() ? "null" : "'" + v + "'"; };
    rows("insert into brel..mfsvolumes values ('" + archive + "', '" + name + "', '" + created +
         "', '2003-01-01 00:00:00', " + text(host) + ", " + text(mount) + ", 1, 1, '" + type +
         "', 'ISO9660', 'S', null, " + std::to_string(crc) + ")");
  }
  // One tab-separated line for each row, with "-" for null. The order is that of the crc given to
  // addVolume, which lets tests number their rows.
  std::vector<std::string> mounts() {
    return rows(
        "select archive, volume_name, isnull(hostname, '-'), isnull(mount_point, '-') from "
        "brel..mfsvolumes order by crc");
  }
  std::string host() {
    char name[256];
    gethostname(name, sizeof name);
    return name;
  }
};

// Takes one volume through a mount, an unmount and a mount with the type typed in, then through
// the failures. The steps build on each other's rows, so their order matters.
TEST_F(Calvoss, MountRecordsHostAndPathAndUnmountClearsThem) {
  std::string vol = workFile("cdrom");
  makeMarker(vol, "VOL1", "2001/08/17 16:13:30", "iso9660");
  volumetest::makeFile(vol, "sub/f.fits", "x");
  addVolume("ARC", "VOL1", "CD", "2001-08-17 16:13:30", 1);
  // -d does not count when mounting: the volume's own date does.
  ToolRun r = calvoss({"-t", "CD", "-d", "1999/01/01", "00:00:00", vol + "/sub"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Volume VOL1 mounted at " + vol + "/sub")) << r.output;
  // The marker lies at the top of the volume, yet the path recorded is the directory given, here
  // one level below.
  EXPECT_EQ(mounts(), std::vector<std::string>{"ARC\tVOL1\t" + host() + "\t" + vol + "/sub"});
  EXPECT_TRUE(has(testsupport::readFile(workFile("Calvoss.log")), "Calvoss version 1.4"));

  r = calvoss({"-u", "VOL1"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Volume VOL1 unmounted.")) << r.output;
  EXPECT_EQ(mounts(), std::vector<std::string>{"ARC\tVOL1\t-\t-"});

  // The type asked for when -t is missing.
  r = calvoss({vol}, "CD\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(
      has(r.output, "Enter the type of volume to be mounted/unmounted (CD, DVD, or MD) : "));
  // End of input at the type and the quit question ends the run instead of looping.
  r = calvoss({vol}, "");
  EXPECT_EQ(r.status, 8) << r.output;

  r = calvoss({"-t", "DVD", vol});
  // An exit status keeps only its low eight bits, so -10 arrives as 246.
  EXPECT_EQ(r.status, 256 - 10);
  EXPECT_TRUE(has(r.output,
                  "Error: There is no volume in archive ARC with label VOL1,\n       "
                  "volume type DVD and creation date Fri Aug 17 16:13:30 2001."))
      << r.output;
  r = calvoss({"-t", "CD", workFile("nowhere")});
  EXPECT_EQ(r.status, 256 - 6);
  EXPECT_TRUE(has(r.output, "Error: the MFS library has reported an error.")) << r.output;
}

// Two rows share a name and differ in archive, type and date. The first run may change neither;
// the second, with -a, clears just the one in LOW.
TEST_F(Calvoss, OneNameInTwoArchivesIsListedUntilAnArchiveIsGiven) {
  addVolume("ARC", "VOL2", "CD", "2001-08-17 16:13:30", 1, "h1", "/m1");
  addVolume("LOW", "VOL2", "DVD", "2002-02-03 04:05:06", 2, "h2", "/m2");
  ToolRun r = calvoss({"-u", "VOL2"});
  EXPECT_EQ(r.status, 256 - 7);
  // The whole block is compared, so the column widths and the order of the rows are checked too.
  EXPECT_TRUE(has(r.output,
                  "Error: There were 2 volumes found in the DB matching VOL2.\n"
                  "           NAME                     TYPE         CREATION DATE\n"
                  "------------------------------   ----------   -------------------\n"
                  "VOL2                             CD           2001/08/17 16:13:30\n"
                  "VOL2                             DVD          2002/02/03 04:05:06\n"
                  "------------------------------   ----------   -------------------\n"))
      << r.output;
  r = calvoss({"-u", "VOL2", "-a", "LOW"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(mounts(), (std::vector<std::string>{"ARC\tVOL2\th1\t/m1", "LOW\tVOL2\t-\t-"}));
  r = calvoss({"-u", "NONE"});
  EXPECT_EQ(r.status, 256 - 9);
  EXPECT_TRUE(has(r.output, "Error: There is no volume named NONE in the MFS archive."));
}

// The time given is 30 seconds from the first row and 120 from the second, so only the first is
// within the limit and is cleared.
TEST_F(Calvoss, DateSelectsWithinAMinute) {
  addVolume("ARC", "VOL3", "CD", "2001-08-17 16:13:30", 1, "h", "/a");
  addVolume("ARC", "VOL3", "CD", "2001-08-17 16:15:00", 2, "h", "/b");
  ToolRun r = calvoss({"-u", "VOL3", "-d", "2001/08/17", "16:13:00"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(mounts(), (std::vector<std::string>{"ARC\tVOL3\t-\t-", "ARC\tVOL3\th\t/b"}));
}

TEST_F(Calvoss, UsageErrors) {
  // Each case breaks one rule: a date with a letter in it, no target, two targets, an option given
  // twice, an unknown option. The last path has 289 characters, while a mount point has room for
  // 287 and its closing zero.
  const std::vector<std::vector<std::string>> cases = {
      {"-u", "VOL3", "-d", "2001/08/17"},  // -d without its time
      {"-d", "2001/0x/17", "16:13:00", "/p"},
      {},
      {"/a", "/b"},
      {"-a", "ARCHIVE", "/p"},
      {"-t", "CD", "-t", "CD", "/p"},
      {"-q", "/p"},
      {"/" + std::string(288, 'p')},
  };
  for (const auto& args : cases) {
    ToolRun r = calvoss(args);
    EXPECT_EQ(r.status, 256 - 12) << args.size();
    // The usage text has to follow the error directly.
    EXPECT_TRUE(has(r.output, "Error: Command line usage error.\nUsage: Calvoss -u <volume>"))
        << r.output;
  }
  ToolRun r = calvoss({"-h"});
  // Asking for help ends with 8, which tells it apart from the 244 of a usage error.
  EXPECT_EQ(r.status, 8);
  EXPECT_TRUE(has(r.output, "                                         (YYYY/MM/DD HH:MM:SS).\n"));
}

// The link stands where the log would be created. The run has to fail with -4, seen as 252, and
// leave the file behind the link as it was.
TEST_F(Calvoss, TheLogIsNeverOpenedThroughALink) {
  testsupport::writeFile(workFile("target"), "keep");
  ASSERT_EQ(symlink(workFile("target").c_str(), workFile("Calvoss.log").c_str()), 0);
  // The directory is not created here: the run ends at the log, before the path is looked at.
  ToolRun r = calvoss({workFile("cdrom")});
  EXPECT_EQ(r.status, 256 - 4) << r.output;
  EXPECT_EQ(testsupport::readFile(workFile("target")), "keep");
}

}  // namespace
