/*
 * Checks how logging settings become an ACE option string and what the logging then writes. Values
 * go in through setters, configure() applies them, the ZEL_LOG macros produce lines, and the tests
 * read those back from a file, from standard error or from a capture object. Stream, priority mask
 * and reactor loop belong to the whole process, so tests that configure successfully either use
 * the fixture, which resets all three, or run in a child process. Refused configurations need no
 * fixture, because they must leave logging as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ZelLog.h"
#include "ZelLogConfig.h"

namespace {

// Fixture for tests whose configure() succeeds and so changes logging for the whole process. SetUp
// and TearDown both reset it, which makes the tests independent of their order.
class ZelLogConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { freshLogging(); }

  // The logging strategy starts from the current priority mask and keeps a log
  // stream that is already set, so a test that configures again first returns to
  // what a fresh process has: every priority, no stream.
  static void freshLogging() {
    ACE_Log_Msg::instance()->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
    // The false tells ACE that it does not own the stream passed here.
    ACE_Log_Msg::instance()->msg_ostream(nullptr, false);
  }
  void TearDown() override {
    // The loop ends before the stream is replaced, so that no rotation check runs in the middle of
    // the change. Tests that never started a loop get here too, and ending none returns 0.
    ZelLogConfig::endReactorEventLoop();
    // Back to standard error before the files go, so later lines have somewhere to go.
    freshLogging();
    ZelLogConfig console;
    console.setCtrlFlags("STDERR");
    console.configure();
  }

  // The text is passed as an argument to "%s" and never as the format, so a percent sign in it is
  // not expanded. Calls go from lowest to highest level, and the tests rely on that order when
  // they compare lines.
  static void logEveryLevel(const char* text) {
    ZEL_LOG_DEBUG("%s", text);
    ZEL_LOG_INFO("%s", text);
    ZEL_LOG_WARN("%s", text);
    ZEL_LOG_ERROR("%s", text);
    ZEL_LOG_FATAL("%s", text);
  }

  // Declared before dir_, which is initialised from it, since members are constructed in
  // declaration order. The directory object outlives TearDown, so the log stream is replaced while
  // the files still exist.
  testsupport::TempDir tmp_{"zellog"};
  const std::string dir_ = tmp_.path();
};

// Only builds strings, so it leaves process logging alone. An empty text or a number of zero or
// below drops its option: interval 0, size -5 and file count -1 beside "STDOUT" give just " -f
// STDOUT". Each option brings its own leading blank, and values appear without quoting.
TEST(ZelLogConfigOptions, OptionStringTable) {
  struct Case {
    const char* name;
    std::string flags;
    int interval;
    int size;
    std::string program;
    int files;
    std::string priority;
    std::string file;
    std::string expected;
  } cases[] = {
      {"file only", "", 0, 0, "", 0, "", "x.log", " -s x.log"},
      {"agent", "", 300, 100000, "agent1", 90, "", "", " -i 300 -m 100000 -n agent1 -N 90"},
      {"all in order", "STDERR|OSTREAM", 300, 100000, "agent1", 90, "~DEBUG|INFO|ERROR", "a.log",
       " -f STDERR|OSTREAM -i 300 -m 100000 -n agent1 -N 90 -p ~DEBUG|INFO|ERROR -s a.log"},
      {"zero and negative left out", "STDOUT", 0, -5, "", -1, "", "", " -f STDOUT"},
      {"program name with a blank", "", 0, 0, "my agent", 0, "", "", " -n my agent"},
      {"nothing", "", 0, 0, "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    ZelLogConfig config;
    config.setCtrlFlags(c.flags);
    config.setInterval(c.interval);
    config.setMaxFileSize(c.size);
    config.setProgramName(c.program);
    config.setMaxNumFiles(c.files);
    config.setPriority(c.priority);
    config.setFileName(c.file);
    EXPECT_EQ(c.expected, config.optionString()) << c.name;
  }
}

TEST(ZelLogConfigOptions, NothingSetIsRefused) {
  testsupport::LogCapture log;
  ZelLogConfig config;
  EXPECT_EQ(-1, config.configure());
  // Level and message are searched separately because the process id between the brackets varies.
  EXPECT_NE(std::string::npos, log.text().find(" ERROR [ ")) << log.text();
  EXPECT_NE(
      std::string::npos,
      log.text().find("] ZelLogConfig::configure(). No configuration options were specified.\n"))
      << log.text();
}

// The options sit between double quotes in an ACE service directive, so a quote inside a value
// would close them early and a line break would end the directive. Four values in three fields
// give twelve refused configurations.
TEST(ZelLogConfigOptions, SettingsThatWouldBreakTheDirectiveAreRefused) {
  // The explicit length 7 keeps the null byte and the "y" after it; without it the string would
  // stop at "x.log".
  const std::string bad[] = {"x.log\" -s /tmp/other.log", "x.log\nstatic Evil",
                             std::string("x.log\0y", 7), "x.log\r"};
  for (const std::string& value : bad) {
    for (int field = 0; field < 3; ++field) {
      // A new capture for each pass, so that a message from an earlier pass cannot satisfy the
      // search.
      testsupport::LogCapture log;
      ZelLogConfig config;
      if (field == 0) config.setFileName(value);
      if (field == 1) config.setProgramName(value);
      if (field == 2) config.setPriority(value);
      EXPECT_EQ(-1, config.configure());
      EXPECT_NE(
          std::string::npos,
          log.text().find("] ZelLogConfig::configure(). Error configuring logging strategy : "
                          "dynamic Logger Service_Object *ACE:_make_ACE_Logging_Strategy() \""))
          << log.text();
      // Logging still goes where it went before.
      ZEL_LOG_INFO("still captured");
      // Finding the line in the capture shows that the failed configure() did not replace the
      // stream.
      EXPECT_NE(std::string::npos, log.text().find("still captured"));
    }
  }
}

TEST_F(ZelLogConfigTest, LineShapeOfEveryLevelInTheFile) {
  const std::string file = dir_ + "/lines.log";
  ZelLogConfig config;
  config.setCtrlFlags("OSTREAM");
  config.setPriority("DEBUG|INFO|WARNING|ERROR|CRITICAL");
  config.setFileName(file);
  ASSERT_EQ(0, config.configure());
  logEveryLevel("Can't open section %s");  // a "%" in the text stays text

  std::vector<std::string> lines;
  std::istringstream content(testsupport::readFile(file));
  // Keeps only the lines of this test, so anything else logged to the file does not disturb the
  // count.
  for (std::string line; std::getline(content, line);) {
    if (line.find("Can't open") != std::string::npos) lines.push_back(line);
  }
  const char* levels[] = {"DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};
  // Has to be an ASSERT, because the loop below indexes five elements.
  ASSERT_EQ(5u, lines.size()) << testsupport::readFile(file);
  for (int i = 0; i < 5; ++i) {
    const std::regex shape(std::string(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6} )") +
                           levels[i] + R"( \[ \d+ \] Can't open section %s$)");
    EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
  }
}

// Masks change a starting set of every priority: "~" removes a level, and a level not named stays
// on. With "~DEBUG|INFO|ERROR" only DEBUG goes, so WARN and FATAL are still written.
TEST_F(ZelLogConfigTest, PriorityMasks) {
  struct Case {
    const char* mask;
    std::vector<std::string> written;
  } cases[] = {
      {"~DEBUG|INFO|ERROR", {"INFO ", "WARN ", "ERROR", "FATAL"}},
      {"~DEBUG|~INFO|ERROR", {"WARN ", "ERROR", "FATAL"}},
      {"~DEBUG|~INFO|~WARNING|~ERROR|~CRITICAL", {}},
      {"DEBUG|INFO|WARNING|ERROR|CRITICAL", {"DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Without this the next case would start from the previous mask and go on writing to the
    // previous file.
    freshLogging();
    const std::string file = dir_ + "/mask" + std::to_string(n++) + ".log";
    ZelLogConfig config;
    config.setCtrlFlags("OSTREAM");
    config.setPriority(c.mask);
    config.setFileName(file);
    ASSERT_EQ(0, config.configure());
    logEveryLevel("masked line");
    std::vector<std::string> written;
    std::istringstream content(testsupport::readFile(file));
    for (std::string line; std::getline(content, line);) {
      // The level starts at column 27: 10 characters of date, a blank, 15 of time with
      // microseconds, and another blank. It is padded to 5, hence "INFO " and "WARN ".
      if (line.find("masked line") != std::string::npos) written.push_back(line.substr(27, 5));
    }
    EXPECT_EQ(c.written, written) << c.mask;
  }
}

TEST_F(ZelLogConfigTest, StderrAndFileTogether) {
  const std::string file = dir_ + "/both.log";
  ZelLogConfig config;
  config.setCtrlFlags("STDERR|OSTREAM");
  config.setFileName(file);
  // Capture starts before configure(), so it also covers whatever configuring writes to standard
  // error.
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, config.configure());
  ZEL_LOG_INFO("to both %d", 42);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find(" INFO  [ ")) << err;
  EXPECT_NE(std::string::npos, err.find("] to both 42\n")) << err;
  EXPECT_NE(std::string::npos, testsupport::readFile(file).find("] to both 42\n"));
}

TEST_F(ZelLogConfigTest, SmallSizeLimitRotates) {
  const std::string file = dir_ + "/rot.log";
  ZelLogConfig config;
  config.setCtrlFlags("OSTREAM");
  config.setInterval(1);
  config.setMaxFileSize(1);  // kilobytes
  config.setMaxNumFiles(3);
  config.setFileName(file);
  ASSERT_EQ(0, config.configure());

  const std::string filler(100, 'x');
  struct stat st {};
  bool rotated = false;
  // Each line takes over 150 bytes, so two rounds of five pass the 1024-byte limit. The size is
  // checked on a one-second timer, not at each write, so the loop goes on for up to 40 pauses of
  // 100 ms.
  for (int round = 0; round < 40 && !rotated; ++round) {
    for (int i = 0; i < 5; ++i) ZEL_LOG_INFO("round %d line %d %s", round, i, filler.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A successful stat also fills st, whose size is checked after the loop.
    rotated = ::stat((file + ".1").c_str(), &st) == 0;
  }
  ASSERT_TRUE(rotated) << "no rotated file after 4 s";
  EXPECT_GT(st.st_size, 1024);
  ZEL_LOG_INFO("after rotation");
  // New lines must go to the original name, with the old content moved to ".1".
  EXPECT_NE(std::string::npos, testsupport::readFile(file).find("] after rotation\n"));
  EXPECT_EQ(0, ZelLogConfig::endReactorEventLoop());
}

TEST(ZelLogConfigExit, ProcessWithRotationExitsCleanly) {
  // ACE's exit processing must not find the reactor loop still running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the body in a newly started process. std::exit does not destroy
  // local objects, so the directory is held in an optional and reset by hand first. Code 3 tells a
  // failed configure() from a failed exit.
  EXPECT_EXIT(
      {
        std::optional<testsupport::TempDir> dir;
        dir.emplace("zellogexit");
        ZelLogConfig config;
        config.setCtrlFlags("OSTREAM");
        config.setInterval(1);
        config.setMaxFileSize(100);
        config.setFileName(dir->file("exit.log"));
        if (config.configure() != 0) std::exit(3);
        ZEL_LOG_INFO("exiting");
        dir.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Starting a running loop and ending a stopped one both count as success. The second pass shows
// that a loop can start again after it was ended.
TEST(ZelLogConfigReactor, RunAndEndTwice) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, ZelLogConfig::runReactorEventLoop());
    EXPECT_EQ(0, ZelLogConfig::runReactorEventLoop());  // already running
    EXPECT_EQ(0, ZelLogConfig::endReactorEventLoop());
  }
  EXPECT_EQ(0, ZelLogConfig::endReactorEventLoop());
}

}  // namespace
