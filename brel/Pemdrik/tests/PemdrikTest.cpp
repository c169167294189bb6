// Pemdrik in batch mode against the stand-in server, over volume trees with markers.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>

#include "Files.h"
#include "LocalTime.h"
#include "VolumeToolFixture.h"

namespace {

using testsupport::localTime;
using volumetest::makeFile;
using volumetest::makeMarker;
using volumetest::ToolRun;

// Runs the Pemdrik program over small volume trees and checks its exit status, output, per-volume
// logs, database rows and the batches in the server's journal. The fixture builds a volume with
// its marker, runs the program and queries the tables. To look at the batches of one run, a test
// notes the journal's size before it and reads from there afterwards. Negative statuses are
// expected as an exit byte, so -5 is written 256 - 5, while positive ones such as 7 stay as they
// are.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The volume's CRC: of its archive, label and creation date (seconds) as text.
std::string volumeCrc(const std::string& archive, const std::string& label, time_t created) {
  // For archive ARC and label VOL1 the key is "ARCVOL1" followed directly by the seconds in
  // decimal, with no separators. The result is decimal text so that it can be pasted into the SQL
  // and compared with the converted column.
  std::string key = archive + label + std::to_string(static_cast<long long>(created));
  return std::to_string(
      crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
}

class Pemdrik : public volumetest::VolumeToolTest {
 protected:
  ToolRun pemdrik(const std::vector<std::string>& args, const std::string& input = "") {
    return run(PEMDRIK_BIN, args, {}, {}, input);
  }
  // A volume of `count` files in directories of 100, every 10th gzip'd, every 15th
  // compressed, with its marker.
  std::string volume(const std::string& dir, const std::string& label, int count) {
    // The marker is itself a file on the volume, so a volume of count files gives count + 1 rows.
    std::string root = workFile(dir);
    makeMarker(root, label, "2001/08/17 16:13:30", "iso9660");
    std::string gz = volumetest::gzipBytes(std::string(2000, 'g'));
    std::string z = volumetest::compressBytes(std::string(2000, 'z'));
    for (int k = 0; k < count; ++k) {
      std::string name = "d" + std::to_string(k / 100) + "/f" + std::to_string(k);
      // Multiples of 30 meet both conditions and the first one wins: f15 becomes .fits.Z, f30
      // becomes .fits.gz.
      if (k % 10 == 0)
        makeFile(root, name + ".fits.gz", gz);
      else if (k % 15 == 0)
        makeFile(root, name + ".fits.Z", z);
      else
        makeFile(root, name + ".fits", "data " + std::to_string(k));
    }
    return root;
  }
  // Meant for count(*) queries, which return a row even when nothing matches; front() needs one.
  int count(const std::string& sql) { return std::stoi(rows(sql).front()); }
  size_t journalSize() { return server_->journal().size(); }
  // Keeps the journal's order, so positions in the result tell which batch was sent first.
  std::vector<std::string> batchesSince(size_t from) {
    std::vector<std::string> batches;
    std::vector<testsupport::JournalEntry> all = server_->journal();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].kind == "batch") batches.push_back(all[i].text);
    return batches;
  }
};

TEST_F(Pemdrik, TwoVolumesThenSkipThenReingestOfOne) {
  std::string vol1 = volume("vol1", "VOL1", 1200);
  std::string vol2 = volume("vol2", "VOL2", 1200);
  // Replaces the marker that volume() wrote, giving VOL2 a creation date 90 seconds after VOL1's.
  // The date goes into the CRC.
  makeMarker(vol2, "VOL2", "2001/08/17 16:15:00", "iso9660");
  ToolRun r = pemdrik({"-b", "-a", "ARC", "-t", "CD", vol1, vol2});
  ASSERT_EQ(r.status, 0) << r.output;
  // The marker's date is taken as local time, so the expected seconds are built in the same way.
  std::string crc1 = volumeCrc("ARC", "VOL1", localTime(2001, 8, 17, 16, 13, 30));
  std::string crc2 = volumeCrc("ARC", "VOL2", localTime(2001, 8, 17, 16, 15, 0));
  std::vector<std::string> volumes = rows(
      "select volume_name, convert(varchar(12), crc), nfiles, type, format, class from "
      "brel..mfsvolumes order by volume_name");
  ASSERT_EQ(volumes.size(), 2u);
  // 1201 is the 1200 files plus the marker. The format is stored in upper case although the marker
  // says iso9660.
  EXPECT_TRUE(has(volumes[0], "VOL1\t" + crc1 + "\t1201\tCD\tISO9660\tS")) << volumes[0];
  EXPECT_TRUE(has(volumes[1], "VOL2\t" + crc2 + "\t1201\tCD\tISO9660\tS")) << volumes[1];
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where crc = " + crc1), 1201);
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where crc = " + crc2), 1201);
  // Without -u the uncompressed size stays unknown.
  EXPECT_EQ(rows("select file_id, compression, fsize, uncomp_fsize, status from brel..mfsfiles "
                 "where fname = '/d0/f10.fits.gz' and crc = " +
                 crc1),
            std::vector<std::string>{
                "f10\tG\t" + std::to_string(volumetest::gzipBytes(std::string(2000, 'g')).size()) +
                "\t-1\tC"});
  // Each volume has a log named by its label, and VOL1's must hold nothing about VOL2.
  std::string log1 = testsupport::readFile(workFile("Pemdrik.VOL1.log"));
  std::string log2 = testsupport::readFile(workFile("Pemdrik.VOL2.log"));
  EXPECT_TRUE(has(log1, "VOL1 - Inserted")) << log1.substr(0, 400);
  EXPECT_TRUE(has(log1, "VOL1\t1201\t")) << log1.substr(log1.size() - 200);
  EXPECT_FALSE(has(log1, "VOL2"));
  EXPECT_TRUE(has(log2, "VOL2 - Inserted"));

  // Recorded: skipped without -r.
  r = pemdrik({"-b", "-v", "-a", "ARC", "-t", "CD", vol1});
  // A skipped volume is not a failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.output, "Volume already exists in the archive with the name 'VOL1'."));
  EXPECT_TRUE(has(r.output, "Volume VOL1 not re-ingested.")) << r.output;

  // With -r: three rounds of 500, only VOL1's rows, then the row cap is lifted. A
  // stale row of VOL1 goes with the others.
  rows("insert into brel..mfsfiles values (" + crc1 +
       ", 'ARC', 'stale', '/stale.fits', 1, -1, null, 'F', 'C')");
  // Taken after the stale row is inserted, so that the search covers just the batches of the
  // re-ingest.
  size_t from = journalSize();
  r = pemdrik({"-b", "-r", "-a", "ARC", "-t", "CD", vol1});
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> batches = batchesSince(from);
  // VOL1 now has 1201 rows plus the stale one, 1202 in all, which rounds of 500 delete as 500, 500
  // and 202.
  int rounds = 0;
  size_t lastRound = 0, reset = 0;
  for (size_t i = 0; i < batches.size(); ++i) {
    if (has(batches[i], "set ROWCOUNT 500")) {
      ++rounds;
      lastRound = i;
    }
    // A later reset overwrites an earlier one, so this ends as the position of the last reset.
    if (has(batches[i], "set rowcount 0")) reset = i;
  }
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where fname = '/stale.fits'"), 0);
  // ROWCOUNT holds for the whole connection. Left at 500 after the last round, it would also cap
  // later statements.
  EXPECT_GT(reset, lastRound);
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where crc = " + crc1), 1201);
  // VOL2's rows must survive, which shows that the deletion is limited to one CRC.
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where crc = " + crc2), 1201);
  EXPECT_EQ(count("select count(*) from brel..mfsvolumes"), 2);
}

TEST_F(Pemdrik, FailedDeletionRoundStillLiftsTheRowCap) {
  std::string vol = volume("vol1", "VOL1", 20);
  ASSERT_EQ(pemdrik({"-b", "-a", "ARC", "-t", "CD", vol}).status, 0);
  // Armed after the first ingest has succeeded, so that the failure meets the deletion of the
  // re-ingest.
  server_->failNext("delete", 50000, 16);
  size_t from = journalSize();
  ToolRun r = pemdrik({"-b", "-r", "-a", "ARC", "-t", "CD", vol});
  EXPECT_EQ(r.status, 256 - 5) << r.output;
  EXPECT_TRUE(has(r.output, "Error: SYBASE database reported an error.")) << r.output;
  // DB-Library complains of pending results when a new command is sent before the earlier ones are
  // read or cancelled. The reset after the failed round must not run into that.
  EXPECT_FALSE(has(r.output, "results pending")) << r.output;
  std::vector<std::string> batches = batchesSince(from);
  ASSERT_FALSE(batches.empty());
  // The reset has to be the very last batch: nothing more is sent to the server once the round has
  // failed.
  EXPECT_TRUE(has(batches.back(), "set rowcount 0")) << batches.back();
}

TEST_F(Pemdrik, LocationLimitsSizesAndQuotes) {
  std::string root = workFile("vol3");
  makeMarker(root, "VOL3", "2003/01/02 03:04:05", "ufs");
  // The two long paths lie on either side of the limit: the name with 148 b's gives a location of
  // 255 characters, which is accepted, and the one with 149 c's gives 256, which is refused.
  std::string dir(100, 'a');
  makeFile(root, dir + "/" + std::string(148, 'b') + ".fits", "255");  // "/" + 100 + "/" + 153
  makeFile(root, dir + "/" + std::string(149, 'c') + ".fits", "256");
  std::string data(3000, 'u');
  makeFile(root, "x.fits.gz", volumetest::gzipBytes(data));
  makeFile(root, "y.fits.Z", volumetest::compressBytes(data));
  // With a size of 0 the press library is not asked, so this file keeps the unknown size -1 and
  // status C even under -u.
  makeFile(root, "empty.fits.gz", "");
  // Has a gzip name but no gzip content: the press library fails on it, yet the file still gets a
  // row, with status E.
  makeFile(root, "bad.fits.gz", "not gzip data");
  // The apostrophe must reach the table intact through the SQL text.
  makeFile(root, "it's.fits", "quote");
  ToolRun r = pemdrik({"-b", "-u", "-a", "ARC", "-t", "MD", root});
  // The status comes from the refused path. The unreadable gzip file is reported but does not
  // change the status, and the files around both are still recorded.
  EXPECT_EQ(r.status, 256 - 10) << r.output;
  EXPECT_TRUE(has(r.output,
                  "Error: Maximum ad path length of 255 characters was exceeded by "
                  "file: " +
                      root + "/" + dir + "/" + std::string(149, 'c')))
      << r.output;
  EXPECT_TRUE(
      has(r.output, "Error: press library reports an error on file " + root + "/bad.fits.gz."))
      << r.output;
  // The pattern leaves out the long paths, which begin with "/a" and are counted separately below.
  std::vector<std::string> files = rows(
      "select fname, fsize, uncomp_fsize, status from brel..mfsfiles where fname not like '/a%' "
      "order by fname");
  std::vector<std::string> expected = {
      "/.mfs_label\t54\t-1\tC",
      "/bad.fits.gz\t13\t-1\tE",
      "/empty.fits.gz\t0\t-1\tC",
      "/it's.fits\t5\t-1\tC",
      "/x.fits.gz\t" + std::to_string(volumetest::gzipBytes(data).size()) + "\t3000\tC",
      "/y.fits.Z\t" + std::to_string(volumetest::compressBytes(data).size()) + "\t3000\tC"};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where fname like '/a%'"), 1);
  // Matching the end of the name shows that the longest permitted location was stored without
  // being cut.
  EXPECT_EQ(count("select count(*) from brel..mfsfiles where fname like '%/" +
                  std::string(148, 'b') + ".fits'"),
            1);
}

TEST_F(Pemdrik, LabelsFileSystemsAndUsage) {
  // The first two labels cannot serve directly as log names: one holds a slash, the other starts
  // with a dot. In the log names these characters become underscores.
  makeMarker(workFile("slash"), "A/B", "2003/01/02 03:04:05", "udf");
  makeMarker(workFile("dot"), ".hidden", "2003/01/02 03:04:05", "udf");
  makeMarker(workFile("ext"), "EXT", "2003/01/02 03:04:05", "ext4");
  makeMarker(workFile("evil"), "EVIL", "2003/01/02 03:04:05", "udf");
  testsupport::writeFile(workFile("target"), "keep");
  // A symbolic link stands where EVIL's log would be created. The run must end with -7 and leave
  // the link's target as it was.
  ASSERT_EQ(symlink(workFile("target").c_str(), workFile("Pemdrik.EVIL.log").c_str()), 0);

  ToolRun r = pemdrik({"-b", "-a", "ARC", "-t", "DVD", workFile("slash"), workFile("dot")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(workFile("Pemdrik.A_B.log")));
  EXPECT_TRUE(std::filesystem::exists(workFile("Pemdrik._hidden.log")));
  // Only the log names are changed; the database keeps the labels as written in the markers.
  EXPECT_EQ(rows("select volume_name from brel..mfsvolumes order by volume_name"),
            (std::vector<std::string>{".hidden", "A/B"}));

  r = pemdrik({"-b", "-a", "ARC", "-t", "DVD", workFile("ext")});
  EXPECT_EQ(r.status, 256 - 14);
  EXPECT_TRUE(
      has(r.output, "Error: Invalid file system format: ext4.  Should be one of MD, CD or DVD."));

  r = pemdrik({"-b", "-a", "ARC", "-t", "DVD", workFile("evil")});
  EXPECT_EQ(r.status, 256 - 7) << r.output;
  EXPECT_EQ(testsupport::readFile(workFile("target")), "keep");

  r = pemdrik({"-b", "-a", "NOPE", "-t", "DVD", workFile("slash")});
  // An unknown archive ends the run with the plain status 7, not with a negative one.
  EXPECT_EQ(r.status, 7);
  EXPECT_TRUE(has(r.output, "Invalid archive name NOPE")) << r.output;

  // Each list breaks one rule, and all must end in the same status and usage text. The last path
  // is a slash plus 288 letters, 289 characters, one over the limit.
  const std::vector<std::vector<std::string>> usageErrors = {
      {"-b", "-a", "ARC", workFile("slash")},                        // no -t
      {"-b", "-t", "CD", workFile("slash")},                         // no -a
      {"-b", "-a", "ARC", "-t", "CD"},                               // no path
      {"-a", "ARCHIVE", workFile("slash")},                          // archive too long
      {"-t", "CD", "-t", "CD", workFile("slash")},                   // repeated
      {"-x", workFile("slash")},                                     // unknown
      {"-a"},                                                        // no value
      {"-b", "-a", "ARC", "-t", "CD", "/" + std::string(288, 'p')},  // path over 288
  };
  for (const auto& args : usageErrors) {
    r = pemdrik(args);
    EXPECT_EQ(r.status, 256 - 13) << args.size();
    EXPECT_TRUE(has(r.output, "Error: command line usage error.\nUsage: Pemdrik [options]"))
        << r.output;
  }
  r = pemdrik({"-h"});
  // Asking for help gives the quit status 7, not the usage error's -13.
  EXPECT_EQ(r.status, 7);
  EXPECT_TRUE(
      has(r.output, "                 [-u]             - Uncompress files               \n"));
}

TEST_F(Pemdrik, InteractiveRunAsksForEachAnswer) {
  std::string vol = volume("voli", "VOLI", 5);
  makeMarker(vol, "VOLI", "2004/05/06 07:08:09", "udf");
  // The lines answer in order: archive, path, yes to the volume found, media type, no to another
  // volume.
  ToolRun r = pemdrik({}, "ARC\n" + vol + "\ny\nDVD\nn\n");
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* text :
       {"Enter the archive to ingest into : ", "Enter any path on the volume to ingest : ",
        "Volume inserted has the volume id 'VOLI'.\nContinue (Y/N)? ",
        "Enter the type of media the data resides on (CD, DVD, or MD) : ",
        "Would you like to load another volume (Y/N)? "})
    EXPECT_TRUE(has(r.output, text)) << text << "\n" << r.output;
  // Five files and the marker.
  EXPECT_EQ(count("select count(*) from brel..mfsfiles"), 6);

  // Recorded: asked whether to ingest it again; the answer yes does.
  r = pemdrik({"-v"}, "ARC\n" + vol + "\ny\nDVD\ny\nn\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Would you like to re-ingest this volume (Y/N)? ")) << r.output;
  // Six rows fit into a single round of 500.
  EXPECT_EQ(journalSql("set ROWCOUNT 500").size(), 1u);
  EXPECT_EQ(count("select count(*) from brel..mfsfiles"), 6);

  // An empty archive answer, then yes to quitting.
  r = pemdrik({}, "\ny\n");
  // The empty answer brings up the quit question, and "y" to it gives status 7.
  EXPECT_EQ(r.status, 7);
  EXPECT_TRUE(has(r.output, "Quit (Y/N)? ")) << r.output;
}

// Input that ends at any prompt ends the run with the quit status, not with prompts
// for ever: the child runs under a time limit and a bound on the file it writes.
TEST_F(Pemdrik, EndOfInputQuits) {
  std::string vol = volume("vole", "VOLE", 1);
  // KILL cannot be caught or ignored, so a child stuck at a prompt ends after 20 seconds and fails
  // the test instead of hanging it.
  const std::vector<std::string> limits = {
      "/usr/bin/timeout", "-s", "KILL", "20", "/usr/bin/prlimit", "--fsize=1000000", "--"};
  // Each input stops at a different prompt, so the end of input is met in each of these states.
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"at the archive", ""},
      {"at the path", "ARC\n"},
      {"after a path that is no volume", "ARC\n" + workFile("nowhere") + "\n"},
      {"at the media type", "ARC\n" + vol + "\ny\n"},
  };
  for (const auto& c : cases) {
    ToolRun r = run(PEMDRIK_BIN, {}, {}, {}, c.input, limits);
    EXPECT_EQ(r.status, 7) << c.name << "\n" << r.output.substr(0, 2000);
    // Catches a run that repeats its prompt many times before it quits with the right status.
    EXPECT_LT(r.output.size(), 4000u) << c.name;
  }
}

}  // namespace
