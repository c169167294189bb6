/*
 * Checks the composed reports through receivers that store the last text in two globals, and the
 * path helpers against the real current directory. The fixture installs both receivers before each
 * of its tests and restores the defaults afterwards. The path test stands outside the fixture and
 * installs the error receiver itself, just around the calls that are meant to fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <unistd.h>

#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

std::string lastError;
std::string lastLog;
void catchError(const char* text) { lastError = text; }
void catchLog(const char* text) { lastLog = text; }

class MerrowReceivers : public ::testing::Test {
 protected:
  void SetUp() override {
    set_error_handler(&catchError);
    set_log_message_handler(&catchLog);
  }
  void TearDown() override {
    set_error_handler(nullptr);
    set_log_message_handler(nullptr);
  }
};

TEST_F(MerrowReceivers, ReportsAreComposedAndReturnNonZero) {
  // The text already ends in a blank, so no second one is added; the next case has none and gets
  // one.
  EXPECT_EQ(MERROW_ERROR_STATUS, error("can't create file: ", "/x/y", 0));
  EXPECT_EQ("can't create file: /x/y", lastError);
  EXPECT_NE(0, error("Unknown option:", "-foo", 0));
  EXPECT_EQ("Unknown option: -foo", lastError);
  error("plain", "", 0);
  EXPECT_EQ("plain", lastError);
  error("bad", nullptr, ENOENT);
  EXPECT_EQ("bad: No such file or directory", lastError);
  // Set directly before the call, because sys_error takes whatever errno holds on entry.
  errno = EACCES;
  EXPECT_NE(0, sys_error("open", "f"));
  EXPECT_EQ("open f: Permission denied", lastError);
  EXPECT_NE(0, fmt_error("task %s is already running", "t1"));
  EXPECT_EQ("task t1 is already running", lastError);
  errno = ENOSPC;
  EXPECT_NE(0, fmt_sys_error("write %d", 3));
  EXPECT_EQ("write 3: No space left on device", lastError);
  // Longer than the 512-byte buffer of the formatter, so this takes its second pass; "me: exec "
  // gives the other 9 characters.
  EXPECT_EQ(0, log_message("%s: exec %s", "me", std::string(2000, 'x').c_str()));
  EXPECT_EQ(2000u + 9u, lastLog.size());
}

TEST(MerrowPath, BasenameAndAbsolutePath) {
  EXPECT_STREQ("c.fits", fileBasename("/a/b/c.fits"));
  EXPECT_STREQ("c", fileBasename("c"));
  EXPECT_STREQ("", fileBasename("/a/"));
  EXPECT_STREQ("", fileBasename(nullptr));

  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  const std::string here(cwd);
  struct Case {
    const char* path;
    std::string expected;
    int changed;
  };
  const Case cases[] = {
      {"/abs/dir", "/abs/dir", 0},
      {".", here, 1},
      {"./sub", here + "/sub", 1},
      {"sub/x", here + "/sub/x", 1},
  };
  for (const Case& c : cases) {
    char buf[PATH_MAX];
    // Neither valid result, so a call that leaves it unset fails the check.
    int changed = -1;
    ASSERT_EQ(0, fileAbsPath(c.path, buf, sizeof buf, changed)) << c.path;
    EXPECT_EQ(c.expected, buf) << c.path;
    EXPECT_EQ(c.changed, changed) << c.path;
  }
  set_error_handler(&catchError);
  // Far too small: the path below needs 18 bytes with its null.
  char tiny[4];
  int changed = 0;
  EXPECT_NE(0, fileAbsPath("/longer/than/four", tiny, sizeof tiny, changed));
  EXPECT_NE(0, fileAbsPath("", tiny, sizeof tiny, changed));
  set_error_handler(nullptr);
}

}  // namespace
