// Hask as a program: the report of a directory of frames, its log, and the run's
// outcome in a few situations operators meet.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ChildProcess.h"
#include "Files.h"
#include "HaskTestEnv.h"
#include "TempDir.h"

namespace {

using testsupport::TempDir;

// Seeds the tables and writes a parameter list with Airm and Seeing before each test. Hask runs as
// a child process and finds that list through the environment variable it inherits, so the
// variable must be set before run().
class HaskProgramTest : public testsupport::HaskDbSuite {
 protected:
  void SetUp() override {
    HaskDbSuite::SetUp();
    env_->constraints(200, 1, 1.2, 0.9, 0.3, 108000000, 0.35);
    // Mean seeing 0.8 during the exposure of the standard frame.
    env_->seeing(55000.1, 30, 70);
    // This row and the one before it average to (70 + 90) / 2 = 80 hundredths.
    env_->seeing(55000.1, 90, 90);
    testsupport::writeFile(work_.file("params"), "Airm/X/1\nSeeing/X/1\n");
    ::setenv("ZEL_QCM_CONF", work_.file("params").c_str(), 1);
  }

  // Runs Hask in the work directory; the report's text, or the output when no -o.
  int run(std::vector<std::string> args, std::string* output) {
    // The program's path comes first and the test's own options follow. The log file and verbose
    // level 2 are added to every run, so a test must not pass -l or -b itself: an option given
    // twice falls back to its default.
    args.insert(args.begin(), HASK_BIN);
    args.push_back("-l");
    args.push_back(work_.file("hask.log"));
    args.push_back("-b");
    args.push_back("2");
    return testsupport::runProgram(args, "", output);
  }
  // Reads the file anew at each call, so it shows the log of the latest run.
  std::string log() { return testsupport::readFile(work_.file("hask.log")); }

  TempDir work_{"hask-run"};
  TempDir frames_{"hask-dir"};
};

// The rule is as long as the header line with its final blank: 34 for the name, 9 for the block,
// 16 and 14 for the two parameters and 2 for the last bar, 75 in all.
TEST_F(HaskProgramTest, TheWorkedExampleByteForByte) {
  testsupport::writeFrame(frames_.file("SCI.fits"), testsupport::scienceFrame());
  std::string output;
  ASSERT_EQ(0, run({"-d", frames_.path(), "-e", "-o", work_.file("report")}, &output));
  const std::string expected =
      "Filename                          | Ob Id  | Airm          | Seeing      | \n" +
      std::string(75, '-') + "\n" +
      "SCI.fits                          | 200    | 1.200 1.300 V | 0.90 0.80 V | \n";
  EXPECT_EQ(expected, testsupport::readFile(work_.file("report"))) << log();
  EXPECT_NE(std::string::npos, log().find("Report generation successful"));
  EXPECT_NE(std::string::npos, log().find("Getting report successful"));
}

// The calibration frame is left out of the report and only logged. The frame of block 999 has no
// constraints, so its row carries the error text; with no values at all the header loses its
// parameter columns and the rule shrinks to 45. A long name is printed in full and pushes its row
// to the right.
TEST_F(HaskProgramTest, BadFramesAndNonScienceFilesAreReportedButFailTheRun) {
  testsupport::FrameSpec calib = testsupport::scienceFrame();
  calib.texts["HIERARCH ZEB DPR CATG"] = "CALIB";
  testsupport::writeFrame(frames_.file("CAL.fits"), calib);
  testsupport::FrameSpec other = testsupport::scienceFrame();
  other.ints["HIERARCH ZEB OBS ID"] = 999;
  testsupport::writeFrame(frames_.file("a_frame_whose_leaf_name_is_quite_long.fits"), other);
  std::string output;
  ASSERT_EQ(0, run({"-d", frames_.path(), "-e", "-o", work_.file("report")}, &output));
  EXPECT_EQ("Filename                          | Ob Id  | \n" + std::string(45, '-') + "\n" +
                "a_frame_whose_leaf_name_is_quite_long.fits | 999    | NO_OBS_CONSTR_SET\n",
            testsupport::readFile(work_.file("report")));
  EXPECT_NE(std::string::npos, log().find(frames_.file("CAL.fits") + " is not a SCIENCE file"));
  EXPECT_NE(std::string::npos, log().find("Getting report failed"));
}

// The header is sized for constraint, value and tag, while -m prints the value alone. Without -o
// the report goes to the output.
TEST_F(HaskProgramTest, MeasuredOnlyRowsAreNarrowerThanTheirHeader) {
  testsupport::writeFrame(frames_.file("SCI.fits"), testsupport::scienceFrame());
  std::string output;
  ASSERT_EQ(0, run({"-d", frames_.path(), "-e", "-m"}, &output));
  EXPECT_NE(std::string::npos, output.find("SCI.fits                          | 200    | "
                                           "1.300 | 0.80 | \n"))
      << output;
}

// On Linux /dev/full can be opened but refuses written data, so the failure shows only when the
// report is written out.
TEST_F(HaskProgramTest, AReportThatCannotBeWrittenIsAFailure) {
  testsupport::writeFrame(frames_.file("SCI.fits"), testsupport::scienceFrame());
  std::string output;
  ASSERT_EQ(0, run({"-d", frames_.path(), "-o", "/dev/full"}, &output));
  EXPECT_NE(std::string::npos, log().find("Error when writing /dev/full")) << log();
  EXPECT_NE(std::string::npos, log().find("Report generation failed"));
  EXPECT_EQ(std::string::npos, log().find("Report generation successful"));
}

// One unknown name refuses the whole list, even beside a valid one. With -v the version is printed
// even if the list is bad, and no run here reports a successful configuration.
TEST_F(HaskProgramTest, ConfigurationFailuresAreLoggedAndTheStatusStaysZero) {
  const struct {
    const char* params;
    std::vector<std::string> args;
    const char* logged;
    const char* printed;
  } cases[] = {
      {"Airm/X\nAirmass/X\n", {}, "Airmass is not a valid parameter", ""},
      {"Foo/X\n", {}, "No parameter to handle", ""},
      {"Airm/X\n", {"-d", "/etc/passwd"}, "Polled directory not valid", ""},
      {"Airm/X\n", {"-v"}, "Version requested : 1", "version tolmar-1_2_9\n"},
      {"Foo/X\n", {"-v"}, "Configuration failed", "version tolmar-1_2_9\n"},
  };
  // The log is deleted before each run, so a text left by an earlier case cannot satisfy the
  // check.
  for (const auto& c : cases) {
    testsupport::writeFile(work_.file("params"), c.params);
    ::unlink(work_.file("hask.log").c_str());
    std::string output;
    EXPECT_EQ(0, run(c.args, &output)) << c.logged;
    EXPECT_NE(std::string::npos, log().find(c.logged)) << log();
    EXPECT_EQ(c.printed, output) << c.logged;
    EXPECT_EQ(std::string::npos, log().find("Configuration successful")) << c.logged;
  }
}

}  // namespace
