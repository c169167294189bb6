// Construction and preparation of the raw-frame use case: the environment and the
// delivery login in their order, the archive-server list, the raw target directory,
// the request list file and the operator's missing-frames question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "CDCBusinessLogicUC2.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "RawFrames.h"
#include "ScopedEnv.h"
#include "UC2TestAccess.h"

namespace {

using Access = CDCBusinessLogicUC2TestAccess;

// The constructor reads the environment, so a test must set or unset its variables before calling
// this.
std::unique_ptr<CDCBusinessLogicUC2> makeLogic(RawFrames& env) {
  return std::make_unique<CDCBusinessLogicUC2>(env.conf(), "NOSRV", "nobody", "nopw");
}

// A path that can't be examined counts as no directory, so a missing one gives false.
bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Each case unsets some variables and may drop the .dbrc: the first missing piece in
// the order PUX_RAW_DIR, HOSTNAME, .dbrc, ARCHIVE_USER decides the outcome.
TEST(UC2SetUpDeathTest, EnvironmentAndLoginInTheirOrder) {
  // In this style the child process runs the test binary afresh up to the statement under test,
  // instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    std::vector<const char*> unset;
    bool noDbrc;
    int exitCode;  // 1: the process ends; 2: the constructor raised
    const char* stderrPattern;
  } cases[] = {
      {{"PUX_RAW_DIR", "HOSTNAME"}, true, 2, "variable PUX_RAW_DIR shall be set"},
      {{"HOSTNAME", "ARCHIVE_USER"}, true, 2, "variable HOSTNAME shall be set"},
      {{"ARCHIVE_USER"}, true, 1, "Error while reading password file:"},
      {{}, true, 1, "Error while reading password file:"},
      {{"ARCHIVE_USER"}, false, 2, "variable ARCHIVE_USER shall be set"},
  };
  for (const auto& c : cases) {
    RawFrames env;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> unset;
    for (const char* name : c.unset)
      unset.push_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
    // Done before the statement under test, so the constructor in the child finds no password
    // file.
    if (c.noDbrc) std::remove(env.home().dbrcPath().c_str());
    EXPECT_EXIT(
        {
          env.removeAtExit();
          try {
            makeLogic(env);
          } catch (const CZelUtilsExEnvVarUndefined&) {
            // A code of its own, to tell an exception from the constructor's own exit with 1. A
            // construction that succeeds ends with 0, which no case expects.
            std::exit(2);
          }
          std::exit(0);
        },
        testing::ExitedWithCode(c.exitCode), c.stderrPattern)
        << c.stderrPattern;
  }
}

// A port that is no number makes the constructor throw the same type as a missing variable does.
// Standard error stays empty, so the log record is the one trace of the real cause.
TEST(UC2SetUp, RefusedServerListIsLoggedOnly) {
  DravelLogFile log;
  RawFrames env("arc1:port");
  StreamsCapture streams;
  EXPECT_THROW(makeLogic(env), CZelUtilsExEnvVarUndefined);
  EXPECT_EQ("", streams.err());
  const std::vector<std::string> records = log.take();
  EXPECT_NE(records.end(),
            std::find(records.begin(), records.end(), "ERROR Error in kesmoParseSrvList - exit -"));
}

// The root and the date are joined with one slash, and an empty root gives an empty path.
TEST(UC2SetUp, RawTargetDirectory) {
  const struct {
    const char* raw;
    const char* expected;
  } cases[] = {{"/raw", "/raw/2010-05-03"}, {"/raw/", "/raw/2010-05-03"}, {"", ""}};
  for (const auto& c : cases) {
    RawFrames env;
    testsupport::ScopedEnv raw("PUX_RAW_DIR", c.raw);
    EXPECT_EQ(c.expected, Access::rawTarget(*makeLogic(env), "2010-05-03")) << c.raw;
  }
}

// An empty root leads to an empty target path, which can't be created. The preparation hands this
// back as -7 and a message, not as an exception.
TEST(UC2SetUp, EmptyRawRootCannotBeCreated) {
  RawFrames env;
  testsupport::ScopedEnv raw("PUX_RAW_DIR", "");
  StreamsCapture streams;
  auto logic = makeLogic(env);
  t_header_descriptor_lst list(1);
  list.front().fileName("X1.hdr");
  EXPECT_EQ(-7, Access::prepare(*logic, "2010-05-03", list));
  EXPECT_NE(std::string::npos, streams.err().find(" - File download interrupted - \n"));
}

// A target directory that exists is no error here, and its content stays. In the request list an
// ending is replaced by .fits, and X3, which has none, gets it appended.
TEST(UC2SetUp, ExistingTargetIsUsedAndRequestListNamesFitsFiles) {
  RawFrames env;
  mkdir((env.raw() + "/2010-05-03").c_str(), 0755);
  testsupport::writeFile(env.raw() + "/2010-05-03/kept", "x");
  auto logic = makeLogic(env);
  t_header_descriptor_lst list(3);
  const char* names[] = {"X1.fits", "X2.hdr", "X3"};
  auto it = list.begin();
  // Names the current descriptor and steps on, so list and names must have the same length.
  for (const char* name : names) (it++)->fileName(name);
  EXPECT_EQ(0, Access::prepare(*logic, "2010-05-03", list));
  EXPECT_EQ("X1.fits\nX2.fits\nX3.fits\n",
            testsupport::readFile(Access::requestListFile(*logic, "2010-05-03")));
  EXPECT_EQ("x", testsupport::readFile(env.raw() + "/2010-05-03/kept"));
}

// The operator's answer to the missing-frames question decides the request list.
TEST(UC2SetUp, MissingFramesQuestion) {
  const struct {
    const char* input;
    int questions;
    const char* requestList;
    size_t descriptors;
  } cases[] = {
      {"Y\n", 1, "M1.fits\nM2.fits\n.fits\n", 3},
      {"N\n", 1, "S1.fits\n", 1},
      {"y\nN\n", 2, "S1.fits\n", 1},
      {"", 1, "S1.fits\n", 1},
  };
  for (const auto& c : cases) {
    RawFrames env;
    auto logic = makeLogic(env);
    const std::string miss = Access::missListFile(*logic, "2010-05-03");
    testsupport::writeFile(miss, "M1.hdr\nM2\n\n");
    t_header_descriptor_lst list(1);
    list.front().fileName("S1.hdr");
    t_return_code rc;
    std::string out;
    {
      // The inner block ends the capture before the checks, so their failures print to the real
      // streams.
      StreamsCapture streams(c.input);
      rc = Access::prepare(*logic, "2010-05-03", list);
      out = streams.out();
    }
    EXPECT_EQ(0, rc) << c.input;
    const std::string question = "\nShall " + miss + " be used [Y/N] ?";
    int asked = 0;
    // Counts the question's occurrences, each search starting one character after the last hit.
    for (size_t at = out.find(question); at != std::string::npos; at = out.find(question, at + 1))
      ++asked;
    EXPECT_EQ(c.questions, asked) << c.input;
    EXPECT_EQ(c.requestList, testsupport::readFile(Access::requestListFile(*logic, "2010-05-03")))
        << c.input;
    EXPECT_EQ(c.descriptors, list.size()) << c.input;
    // The list passed in is changed too, not just the file: its first entry now comes from the
    // missing-frames file.
    if (c.descriptors == 3) {
      EXPECT_EQ("M1.fits", list.front().fileName());
    }
    EXPECT_TRUE(isDirectory(env.raw() + "/2010-05-03"));
  }
}

// Mode all over a missing header list: an empty request list, -6, no connection.
TEST(UC2SetUp, NoHeaderListGivesEmptyRequestList) {
  RawFrames env;
  StreamsCapture streams;
  auto logic = makeLogic(env);
  // The path is asked for beforehand, because the run is expected to leave an empty file there and
  // to name it in its message.
  const std::string requestList = Access::requestListFile(*logic, "2010-05-03");
  EXPECT_EQ(-6, logic->downloadRawByDate("2010-05-03", APP_DC_MODE_ALL, ""));
  EXPECT_EQ("", testsupport::readFile(requestList));
  EXPECT_NE(std::string::npos, streams.err().find("File " + requestList +
                                                  " is empty, - not raw FITS files to download -"));
  EXPECT_EQ(std::string::npos, streams.err().find("Failed to connect"));
}

// The header list exists, so the run gets past that check, but list mode without a selection
// leaves nothing to fetch. Both entry points answer with the same code.
TEST(UC2SetUp, NothingSelectedGivesMinusNine) {
  RawFrames env;
  testsupport::writeFile(env.hdrList("2010-05-03"), "X1.hdr\n");
  StreamsCapture streams;
  auto logic = makeLogic(env);
  EXPECT_EQ(-9, logic->downloadRawByDate("2010-05-03", APP_DC_MODE_LIST, ""));
  EXPECT_EQ(-9, logic->byPassRequestHandler("2010-05-03", APP_DC_MODE_LIST, ""));
}

// True means that the night can't go on: the header list is missing and a message names it. With
// the file in place the answer is false and nothing is printed.
TEST(UC2SetUp, AssessContext) {
  RawFrames env;
  auto logic = makeLogic(env);
  {
    StreamsCapture streams;
    EXPECT_TRUE(logic->assessContext("2010-05-03"));
    EXPECT_EQ(env.hdrList("2010-05-03") + " not found, - exit -\n", streams.err());
  }
  testsupport::writeFile(env.hdrList("2010-05-03"), "X1.hdr\n");
  StreamsCapture streams;
  EXPECT_FALSE(logic->assessContext("2010-05-03"));
  EXPECT_EQ("", streams.err());
}
