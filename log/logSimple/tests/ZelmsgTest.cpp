// zelmsg as scripts use it: the screens, the statuses, the message text it builds and
// what reaches the system logger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SyslogReceiver.h"
#include "TempDir.h"

namespace {

// Each test gets its own receiver, so a message from one test cannot be counted in another. dir_
// is declared before receiver_ and so outlives it, which matters because the receiver is given the
// directory's path.
class ZelmsgTest : public ::testing::Test {
 protected:
  void SetUp() override { receiver_.reset(new testsupport::SyslogReceiver(dir_.path())); }
  int run(std::vector<std::string> args, std::string* output) {
    args.insert(args.begin(), ZELMSG_BIN);
    return testsupport::runProgram(args, "", output);
  }
  testsupport::TempDir dir_{"zelmsg"};
  std::unique_ptr<testsupport::SyslogReceiver> receiver_;
};

const char* const USAGE_FIRST = "zelmsg v1 Command line tool for ZELLog Message generation.\n\n";

// The shell sees only the low byte of the status, so the program's -2 appears as 254 and its -1 as
// 255. An option that lacks its value, such as a lone "-msg", is reported as an invalid parameter,
// while "-msg" with an empty word gets as far as the check for empty text.
TEST_F(ZelmsgTest, StatusesAndScreens) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string begins;
  } cases[] = {
      {{}, 254, USAGE_FIRST},
      {{"-msg"}, 255, "Error: Invalid parameter: -msg\n\nzelmsg v1"},
      {{"-host"}, 255, "Error: Invalid parameter: -host\n\n"},
      {{"-priority", "Loud", "-msg", "x"}, 255, "Error: unknown priority: Loud\nzelmsg v1"},
      {{"-v", "-msg", "x"}, 1, USAGE_FIRST},
      {{"-info"}, 1, "\nThe ZEL Message: ZELMessage v1\n\n"},
      {{"-host", "h", "-msg", ""}, 254, "Error: Zero length message text.\nzelmsg v1"},
      {{"-bogus"}, 255, "Error: Invalid parameter: -bogus\n\n"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(c.status, run(c.args, &output)) << testing::PrintToString(c.args);
    EXPECT_EQ(0u, output.find(c.begins)) << output;
  }
  // One look after all cases is enough, as a message sent by any of them would be waiting here.
  EXPECT_TRUE(receiver_->receive(std::chrono::milliseconds(50)).empty()) << "nothing was sent";
}

TEST_F(ZelmsgTest, TheMessageReachesTheLoggerWithItsFields) {
  std::string output;
  ASSERT_EQ(0, run({"-host", "ws1", "-component", "tarvex", "-label", "main", "-priority", "Error",
                    "-msg", "disk", "-v", "100%", "full"},
                   &output));
  // "-v" after -msg is text; "%" is never read as a directive.
  const std::vector<std::string> got = receiver_->receive();
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].find("[Error] ws1 tarvex main disk -v 100% full")) << got[0];
  // The number is the syslog facility times 8 plus the severity: user is 1 and error is 3, so 1 *
  // 8 + 3 = 11.
  EXPECT_EQ(0u, got[0].find("<11>")) << got[0];
  EXPECT_NE(std::string::npos, output.find("[Error] ws1 tarvex main disk -v 100% full\n"));
}

// Component and label are not given, so each shows as "-". With -nolog the line must still reach
// standard output while the receiver stays empty.
TEST_F(ZelmsgTest, WithoutPriorityTheMessageIsAWarningAndNologSendsNothing) {
  std::string output;
  ASSERT_EQ(0, run({"-host", "h", "-msg", "plain"}, &output));
  const std::vector<std::string> got = receiver_->receive();
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].find("[Warning] h - - plain")) << got[0];
  ASSERT_EQ(0, run({"-host", "h", "-nolog", "-msg", "quiet"}, &output));
  EXPECT_NE(std::string::npos, output.find("[Warning] h - - quiet\n")) << output;
  EXPECT_TRUE(receiver_->receive(std::chrono::milliseconds(50)).empty());
}

// An empty first word still gets its blank, giving " word". With 159 characters the blank is the
// 160th and "cd" is lost; with 158 the blank and the "c" still fit.
TEST_F(ZelmsgTest, TheTextIsJoinedWithBlanksAndCutAt160) {
  const std::string long160(160, 'a');
  const struct {
    std::vector<std::string> words;
    std::string text;
  } cases[] = {
      {{"", "word"}, " word"},
      {{long160, "later"}, long160},
      {{std::string(159, 'b'), "cd"}, std::string(159, 'b') + " "},
      {{std::string(158, 'b'), "cd", "ef"}, std::string(158, 'b') + " c"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-host", "h", "-nolog", "-msg"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::string output;
    ASSERT_EQ(0, run(args, &output));
    const std::string marker = "[Warning] h - - ";
    const size_t at = output.find(marker);
    ASSERT_NE(std::string::npos, at) << output;
    // The date and time before the marker vary, so only the rest is compared, up to the very end
    // of the output.
    EXPECT_EQ(c.text + "\n", output.substr(at + marker.size())) << c.text.size();
  }
}

}  // namespace
