// Vintel as operators run it: its checks, its lines and statuses, and the log the
// writer leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Runs the built program against a temporary tree with two small PAF files, a dictionary directory
// and a log directory. The directories reach the program only through the variables that env()
// lists, so a test can also leave them out.
class VintelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir_.file("dic").c_str(), 0755);
    ::mkdir(dir_.file("logs").c_str(), 0755);
    testsupport::writeFile(dir_.file("a.paf"), "PAF.HDR.START;\n");
    testsupport::writeFile(dir_.file("b.paf"), "PAF.HDR.START;\n");
  }
  // Runs Vintel through env(1) so that each case sets its own environment.
  int run(const std::vector<std::string>& environment, std::vector<std::string> args,
          std::string* output) {
    // env(1) takes its options first, then the NAME=value settings, then the program. The three
    // variables are therefore removed first and set again only if the case asks for it, whatever
    // the tester's shell holds.
    std::vector<std::string> argv = {"/usr/bin/env",    "-u", "ZEL_QC1_DIC_DIR", "-u",
                                     "ZEL_QC1_LOG_DIR", "-u", "QC1DEBUG"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(VINTEL_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv, "", output);
  }
  std::vector<std::string> env() {
    return {"ZEL_QC1_DIC_DIR=" + dir_.file("dic"), "ZEL_QC1_LOG_DIR=" + dir_.file("logs")};
  }

  testsupport::TempDir dir_{"vintel"};
};

// Each row pairs a command line with its exact output and status. The program returns -1 on
// errors, of which the system keeps the low eight bits, hence 255.
TEST_F(VintelTest, ChecksLinesAndStatuses) {
  const std::string a = dir_.file("a.paf"), b = dir_.file("b.paf");
  const struct {
    bool withEnv;
    std::vector<std::string> args;
    int status;
    std::string output;
  } cases[] = {
      {false,
       {"-s", "X", a},
       255,
       "vintel error: environment variable ZEL_QC1_DIC_DIR is not set\n"
       "vintel error: environment variable ZEL_QC1_LOG_DIR is not set\n"},
      {true, {"-s", "-v", a}, 255, "vintel error: -s option expects an argument\n"},
      {true, {"-v", "-T"}, 0, "vintel warning: No input PAF file name given: nothing done\n"},
      {true, {a}, 255, "vintel error: option: -s INSTRUMENT is mandatory\n"},
      {true,
       {"-s", "X", "-D", "INS", a},
       255,
       "vintel error: -D option must be used with -I option\n"},
      {true,
       {"-s", "X", "-I", dir_.path(), a},
       0,
       "vintel warning: -I option provided without -D option\n"},
      {true,
       {"-s", std::string(512, 'i'), a},
       255,
       "vintel error: -s value too long: at most 511 characters\n"},
      {true,
       {"-verbose", "-p", a, b, "-s", "X"},
       0,
       "PAF input: " + a + "\nPAF input: " + b + "\n"},
      {true,
       {"-s", "X", dir_.file("missing.paf")},
       255,
       "vintel error: cannot read PAF file " + dir_.file("missing.paf") + "\n"},
  };
  // Output is compared whole, so an extra or missing line fails the case. The "-verbose -p" row
  // shows that -verbose is read as -v, that -p may be followed by several files, and that options
  // may come after them. The row with 512 letters is one over the longest instrument name.
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(c.status, run(c.withEnv ? env() : std::vector<std::string>{}, c.args, &output))
        << testing::PrintToString(c.args);
    EXPECT_EQ(c.output, output) << testing::PrintToString(c.args);
  }
}

TEST_F(VintelTest, TheWriterAppendsOneLinePerPafFile) {
  const std::string a = dir_.file("a.paf"), b = dir_.file("b.paf");
  std::string output;
  ASSERT_EQ(0, run(env(), {"-s", "KORV", "-d", "2026-12-19T08:00:00", "-p", a, b}, &output));
  // A second run with another date must add to the log and not replace it: two lines from the
  // first run and one from this one make the three expected.
  ASSERT_EQ(0, run(env(), {"-s", "KORV", "-d", "2026-12-20T09:00:00", a}, &output));
  EXPECT_EQ("2026-12-19T08:00:00 KORV " + a + "\n2026-12-19T08:00:00 KORV " + b +
                "\n2026-12-20T09:00:00 KORV " + a + "\n",
            testsupport::readFile(dir_.file("logs/QC1_KORV.log")));
}

TEST_F(VintelTest, UsageWithoutArgumentsAndTheArgumentListWithQc1debug) {
  std::string output;
  // No directories are set here, and the status is still 1 with the usage text, because the
  // argument count is checked before the environment.
  EXPECT_EQ(1, run({}, {}, &output));
  EXPECT_EQ(0u, output.find("\n\n*** QC1 Log Writer -- version: 3.01\n\n\nuse: ")) << output;
  EXPECT_NE(std::string::npos,
            output.find("\nEnvironment variables:\n\nZEL_QC1_DIC_DIR must contain the path to QC1 "
                        "dictionaries\nZEL_QC1_LOG_DIR must contain the path to QC1 logs\n\n"));
  std::vector<std::string> environment = env();
  // The empty value checks that the variable needs only to exist.
  environment.push_back("QC1DEBUG=");
  EXPECT_EQ(0, run(environment, {"-v"}, &output));
  const std::string dashes(47, '-');
  // Position 0 means that the listing opens the output; the warning about the missing PAF file may
  // follow it, so the whole text is not compared.
  EXPECT_EQ(0u, output.find(dashes + "\nvintel: argv[00]=[" + std::string(VINTEL_BIN) +
                            "]\nvintel: argv[01]=[-v]\n" + dashes + "\n"))
      << output;
}

}  // namespace
