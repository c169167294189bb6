/*
 * Logs through CZelUtilsLogs and reads the file back to check line format, level filtering, the
 * logger name prefix, doubled appenders and rolling. The fixture's tests share one process and
 * thus one root logger and one named logger, so each calls init on a file in its own temporary
 * directory and sets the level anew. What holds before init can only be seen in a fresh process,
 * so the last test starts a probe program for it.
 */
#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CZelUtilsLogs.h"
#include "Files.h"
#include "TempDir.h"

namespace {

std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::readFile(path));
  // A final newline gives no extra empty line, so the number of lines equals the number of records
  // written.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Root appenders stay for the life of the process, so every test writes its own file.
class CZelUtilsLogsTest : public ::testing::Test {
 protected:
  // Sets the level on each call because the named logger outlives a test and would keep the
  // threshold an earlier one left.
  void initLogs(int level = ZEL_TRACE_LOG_LEVEL) {
    CZelUtilsLogs::init(log_, "dravel", 5120, 0);
    CZelUtilsLogs::zel_log4cp_set_log_level(static_cast<t_zel_log_level>(level));
  }
  testsupport::TempDir dir_{"zellogs"};
  std::string log_ = dir_.file("dravel.log");
};

TEST_F(CZelUtilsLogsTest, EachLevelHasItsLineShape) {
  initLogs();
  // Indexed by level value, 0 to 5. The four-letter names carry a blank because the layout pads
  // the level to five characters.
  const char* names[] = {"FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
  for (int level = ZEL_FATAL_LOG_LEVEL; level <= ZEL_TRACE_LOG_LEVEL; ++level) {
    CZelUtilsLogs::log(static_cast<t_zel_log_level>(level), "text " + std::to_string(level));
  }
  const std::vector<std::string> lines = fileLines(log_);
  ASSERT_EQ(6u, lines.size());
  for (int level = 0; level < 6; ++level) {
    // Date and time with milliseconds, padded level, message, then source file and line. Text sent
    // through log() shows the location inside CZelUtilsLogs.cpp, not that of its caller.
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \[)" +
                           std::string(names[level]) + R"(\] text )" + std::to_string(level) +
                           R"( \[\S*CZelUtilsLogs\.cpp:\d+\])");
    EXPECT_TRUE(std::regex_match(lines[level], shape)) << lines[level];
  }

  // Records the other classes issue on the logger carry their own location.
  LOG4CPLUS_WARN(log4cplus::Logger::getInstance(CZelUtilsLogs::_instanceNameStr), "own record");
  const std::string last = fileLines(log_).back();
  EXPECT_NE(std::string::npos, last.find("[WARN ] own record [")) << last;
  EXPECT_NE(std::string::npos, last.find("CZelUtilsLogsTest.cpp:")) << last;
}

TEST_F(CZelUtilsLogsTest, LevelSetLetsThroughItsLevelAndTheMoreSevere) {
  initLogs();
  for (int set = ZEL_FATAL_LOG_LEVEL; set <= ZEL_TRACE_LOG_LEVEL; ++set) {
    CZelUtilsLogs::zel_log4cp_set_log_level(static_cast<t_zel_log_level>(set));
    // Out of range: the level just set still holds.
    CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_NO_LOG_LEVEL);
    CZelUtilsLogs::zel_log4cp_set_log_level(static_cast<t_zel_log_level>(6));
    // Runs one past each end of the valid levels, so that records at -1 and 6 are shown to be
    // dropped under each threshold.
    for (int record = -1; record <= 6; ++record) {
      CZelUtilsLogs::log(static_cast<t_zel_log_level>(record),
                         "set " + std::to_string(set) + " record " + std::to_string(record));
    }
  }
  const std::string text = testsupport::readFile(log_);
  for (int set = 0; set <= 5; ++set) {
    for (int record = -1; record <= 6; ++record) {
      // With set 2, records 0, 1 and 2 must be in the file, and -1, 3, 4, 5 and 6 must not.
      const bool expected = record >= 0 && record <= set;
      const std::string message =
          "] set " + std::to_string(set) + " record " + std::to_string(record) + " [";
      EXPECT_EQ(expected, text.find(message) != std::string::npos) << message;
    }
  }
}

TEST_F(CZelUtilsLogsTest, MessagesCarryTheLoggerName) {
  initLogs(ZEL_INFO_LOG_LEVEL);
  CZelUtilsLogs logs;
  // 20000 is log4cplus INFO and 40000 is ERROR. A null text is accepted and leaves the logger name
  // alone on the line.
  EXPECT_EQ(0, logs.zel_log4cp_send_message("abc", 20000));
  EXPECT_EQ(0, logs.zel_log4cp_send_message(nullptr, 40000));
  EXPECT_EQ(0, logs.zel_log4cp_warning("%d files", 3));
  EXPECT_EQ(0, logs.zel_log4cp_error("%s", std::string(400, 'x').c_str()));
  EXPECT_EQ(0, logs.zel_log4cp_debug("not at INFO"));
  EXPECT_EQ(0, logs.zel_log4cp_fatal("%s", "end"));

  const std::vector<std::string> lines = fileLines(log_);
  // Six calls give five lines, since the debug message lies below the INFO threshold.
  ASSERT_EQ(5u, lines.size());
  const std::string expected[] = {
      "[INFO ] dravelabc [", "[ERROR] dravel [", "[WARN ] dravel3 files [",
      "[ERROR] dravel" + std::string(254, 'x') + " [", "[FATAL] dravelend ["};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NE(std::string::npos, lines[i].find(expected[i])) << lines[i];
  }
}

TEST_F(CZelUtilsLogsTest, ASecondInitWritesEveryLineTwice) {
  initLogs(ZEL_INFO_LOG_LEVEL);
  CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, "once");
  initLogs(ZEL_INFO_LOG_LEVEL);
  CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, "twice");
  const std::vector<std::string> lines = fileLines(log_);
  // One line from before the second init and two copies of the record after it, as both appenders
  // write to the same path.
  ASSERT_EQ(3u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("] once ["));
  EXPECT_NE(std::string::npos, lines[1].find("] twice ["));
  // The copies match down to the time stamp, because both appenders format the same logging event.
  EXPECT_EQ(lines[1], lines[2]);
}

TEST_F(CZelUtilsLogsTest, RollsAtLog4cplusMinimumSizeNotAtTheGivenOne) {
  CZelUtilsLogs::init(log_, "dravel", 10000, 20);
  CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_INFO_LOG_LEVEL);
  const std::string line(99, 'r');
  for (int i = 0; i < 500; ++i) CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, line);
  // 500 messages of 99 characters already exceed 49,500 bytes, far above the 10000 passed to init,
  // yet no backup file may exist.
  EXPECT_NE(0, ::access((log_ + ".1").c_str(), F_OK)) << "rolled below 200 KiB";
  // Together with time, level and location a line has over 150 characters, so 2000 of them pass
  // 300,000 bytes and must have rolled at 204,800.
  for (int i = 0; i < 1500; ++i) CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, line);
  EXPECT_EQ(0, ::access((log_ + ".1").c_str(), F_OK)) << "no roll above 200 KiB";
}

TEST(CZelUtilsLogsProcessTest, NothingBeforeInitAndNothingOnStandardError) {
  struct Case {
    std::vector<std::string> arguments;
  } cases[] = {{{"5120", "0"}}, {{"10000", "20"}}, {{"5120", "0", "pre"}}};
  for (const Case& c : cases) {
    testsupport::TempDir dir("zellogs");
    std::vector<std::string> argv = {ZEL_LOGS_PROBE, dir.file("dravel.log")};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string output;
    // Exit code 0 also proves that the logger name was empty before init, as the probe returns 2
    // otherwise.
    ASSERT_EQ(0, testsupport::runProgram(argv, "", &output));
    const std::vector<std::string> lines = fileLines(dir.file("dravel.log"));
    // A single line in the "pre" case as well: the record logged before init must not turn up in
    // the file later.
    ASSERT_EQ(1u, lines.size()) << c.arguments[0];
    EXPECT_NE(std::string::npos, lines[0].find("[INFO ] after init ["));
    // Two arguments mean a run without "pre"; only those runs must print nothing.
    if (c.arguments.size() == 2) {
      EXPECT_EQ("", output) << c.arguments[0];
    }
  }
}

}  // namespace
