// Operations logs and other files (dp_others), the backlog check, the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include "LumbrelFixture.h"

namespace {

using namespace lumbreltest;

// Each test starts Lumbrel on a file or with a command line, then checks the database rows, the
// log or the exit code it leaves behind.
class LumbrelOtherFileTest : public LumbrelFixture {};

TEST_F(LumbrelOtherFileTest, ALogFileWithItsModificationTimeOnce) {
  const std::string path = night_ + "/KWC.2007-03-04.log";
  testsupport::writeFile(path, "night log\n");
  // The first value is the access time, the second the modification time. They differ by 80
  // minutes (09:20:00 against 08:00:00 UTC), so a creation_date taken from the wrong one would
  // fail the check below.
  struct utimbuf times = {1173000000, 1172995200};  // 2007-03-04 08:00:00
  ASSERT_EQ(0, ::utime(path.c_str(), &times));
  ingest(path);
  // Style 111 prints yyyy/mm/dd and style 108 hh:mm:ss, so the two halves join to one readable
  // stamp. The key oth_id holds the night directory as well as the file name, and the tab
  // separates the two columns of the row.
  EXPECT_EQ(std::vector<std::string>({"2007-03-04/KWC.2007-03-04.log\t2007/03/04 08:00:00"}),
            query("select oth_id, convert(varchar(10), creation_date, 111) + ' ' + "
                  "convert(varchar(8), creation_date, 108) from observations..dp_others"))
      << log_;
  EXPECT_TRUE(
      logHas("Lumbrel-wshost: 2007-03-04/KWC.2007-03-04.log inserted in dp_others table "
             "with date 03/04/07 08:00:00"))
      << log_;
  // The same path again gives the same oth_id. The second run must warn and leave the single row
  // alone, which the count after it confirms.
  ingest(path);
  EXPECT_TRUE(
      logHas("[WARNING] Lumbrel-wshost: 2007-03-04/KWC.2007-03-04.log not inserted in "
             "dp_others table because already stored"))
      << log_;
  EXPECT_EQ(1u, query("select oth_id from observations..dp_others").size());

  // A suffix other than .log, .paf or .fits ends up in the same table, so the count goes from one
  // to two.
  testsupport::writeFile(night_ + "/notes.txt", "x");
  ingest(night_ + "/notes.txt");
  EXPECT_EQ(2u, query("select oth_id from observations..dp_others").size()) << log_;
}

TEST_F(LumbrelOtherFileTest, AVanishedFileIsReportedAndStillExitsZero) {
  // For an operations log the dp_others step does not count; for another file it does.
  ingest(night_ + "/gone.log");
  // Both the .log and the .txt file are missing, but only the .txt one may report a failed ingest.
  // The log is checked for that text before gone.txt runs, since it would be found afterwards.
  EXPECT_TRUE(logHas("Can't stat " + night_ + "/gone.log")) << log_;
  EXPECT_FALSE(logHas("Frame ingest failed")) << log_;
  ingest(night_ + "/gone.txt");
  EXPECT_TRUE(logHas("Frame ingest failed on " + night_ + "/gone.txt")) << log_;
  // A missing frame fails earlier than the others, when its header is loaded, and so has its own
  // message.
  ingest(night_ + "/gone.fits");
  EXPECT_TRUE(logHas("gone.fits: can't load FITS header")) << log_;
}

TEST_F(LumbrelOtherFileTest, CommandLine) {
  std::string out;
  // The output is compared whole, so any extra line printed before or after the version breaks
  // this test.
  EXPECT_EQ(0, testsupport::runProgram({LUMBREL_BIN, "-version", "x"}, "", &out));
  EXPECT_EQ("Lumbrel: version 4.3.7\n", out);

  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "usage.out";
  o.environment = environment();
  // With -file as the first option the program answers as a one-shot run and prints the one-shot
  // usage. The unknown option must also give a non-zero exit code.
  testsupport::ChildProcess oneShot({LUMBREL_BIN, "-file", "x.fits", "-bogus", "1"}, o);
  EXPECT_NE(0, oneShot.wait());
  out = read(dir_ / "usage.out");
  EXPECT_NE(std::string::npos, out.find("Unknown option: -bogus")) << out;
  EXPECT_NE(std::string::npos, out.find("Usage: Lumbrel -file <filename>")) << out;

  // The same options in the other order: -file no longer comes first, so the subscriber usage is
  // expected instead.
  testsupport::ChildProcess subscriber({LUMBREL_BIN, "-bogus", "1", "-file", "x.fits"}, o);
  EXPECT_NE(0, subscriber.wait());
  // The three child processes share one output path, so the file is read after each wait() and
  // before the next process starts.
  out = read(dir_ / "usage.out");
  EXPECT_NE(std::string::npos, out.find("Usage: Lumbrel [command_line_option]*")) << out;
  EXPECT_NE(std::string::npos, out.find("     -ingestComprHdr {1|0}\n     -version\n")) << out;

  testsupport::ChildProcess badDict(
      {LUMBREL_BIN, "-file", "x.fits", "-ovrmdict", "NONE", "-logname", dir_ / "d.log"}, o);
  EXPECT_NE(0, badDict.wait());
  // The message may be on the output or already in the log file, depending on how far the start
  // got, so both are searched together.
  out = read(dir_ / "usage.out") + read(dir_ / "d.log");
  EXPECT_NE(std::string::npos, out.find("error initializing Lumbrel")) << out;
}

TEST_F(LumbrelOtherFileTest, OneShotLogLocations) {
  const std::string path = frame("KWC.2007-03-04T04:00:00.000.fits", {str("INSTRUME", "KWC")});
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "out";
  o.environment = environment();
  // The bare name two.log is relative, so the working directory decides where it lands and has to
  // be the test's own directory.
  o.workingDirectory = dir_.path();
  ::mkdir((dir_ / "logs").c_str(), 0755);
  // A log name with a directory part is used as a path: the log must appear in logs/, which has to
  // exist before the start.
  testsupport::ChildProcess withDir({LUMBREL_BIN, "-file", path, "-logname", dir_ / "logs/one.log"},
                                    o);
  EXPECT_EQ(0, withDir.wait());
  EXPECT_NE(std::string::npos, read(dir_ / "logs/one.log").find("data_products"));
  // The same frame is ingested a second time on purpose. The "already stored" text shows that this
  // run, too, got as far as the database and wrote its log under the bare name.
  testsupport::ChildProcess plain({LUMBREL_BIN, "-file", path, "-logname", "two.log"}, o);
  EXPECT_EQ(0, plain.wait());
  EXPECT_NE(std::string::npos, read(dir_ / "two.log").find("already stored"));
}

// A one-shot run never talks to the data handling server, so an unreachable copy path
// to it does not stop the ingestion; a subscriber still refuses to start.
TEST_F(LumbrelOtherFileTest, OneShotNeedsNoCopyPathToTheServer) {
  testsupport::writeFile(dir_ / "down-hosts", "wshost\n");
  const std::string path = frame("KWC.2007-03-04T05:00:00.000.fits", {str("INSTRUME", "KWC")});
  // The row in data_products proves the one-shot run went all the way through with the host marked
  // as down.
  ingest(path);
  EXPECT_EQ(1u, query("select dp_id from observations..data_products").size()) << log_;

  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "subscriber.out";
  o.environment = environment();
  o.workingDirectory = dir_.path();
  const std::string logs = dir_ / "sublogs";
  ::mkdir(logs.c_str(), 0755);
  testsupport::ChildProcess subscriber({LUMBREL_BIN, "-logpath", logs}, o);
  EXPECT_NE(0, subscriber.wait());
  // The refusal can be written to the output or to a log file whose name is not fixed here, so the
  // text of every file in the log directory is added before the search.
  std::string text = read(dir_ / "subscriber.out");
  for (const auto& entry : std::filesystem::directory_iterator(logs)) text += read(entry.path());
  EXPECT_NE(std::string::npos, text.find("as rcp_string")) << text;
}

}  // namespace
