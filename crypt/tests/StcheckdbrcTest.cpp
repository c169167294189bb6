/*
 * Runs stcheckdbrc on a real file in a temporary directory, made anew for each test. The tests
 * change its mode or owner, or name a file that does not exist, and check both result and message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Files.h"
#include "TempDir.h"
#include "stcheckdbrc.h"

namespace {

class StcheckdbrcTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::writeFile(file_, "SRV db user 0123456789abcdef alias\n"); }
  // Declared first because dir_ and file_ are initialised from it, in declaration order.
  testsupport::TempDir tmp_{"dbrc"};
  const std::string dir_ = tmp_.path();
  const std::string file_ = tmp_.file(".dbrc");
};

// Owner bits are free, so 0700 passes, while a single bit for group or others, as in 0602, is
// enough to refuse.
TEST_F(StcheckdbrcTest, OnlyOwnerOnlyModesPass) {
  struct Case {
    mode_t mode;
    int expected;
  } cases[] = {{0600, 0},  {0400, 0},  {0700, 0},  {0640, -1},
               {0604, -1}, {0620, -1}, {0602, -1}, {0644, -1}};
  for (const Case& c : cases) {
    ASSERT_EQ(0, ::chmod(file_.c_str(), c.mode));
    // Starts non-empty so that a pass proves the message was cleared.
    std::string message = "stale";
    EXPECT_EQ(c.expected, stcheckdbrc(file_, message)) << std::oct << c.mode;
    if (c.expected == 0) {
      EXPECT_EQ("", message);
    } else {
      EXPECT_EQ("Mode or ownership of file " + file_ +
                    " incorrect: it must belong to you and be readable by you only (chmod 600 " +
                    file_ + ").",
                message);
    }
  }
}

TEST_F(StcheckdbrcTest, AnotherOwnerIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "changing the owner needs root";
  ASSERT_EQ(0, ::chmod(file_.c_str(), 0600));
  // The mode stays 0600, so only the owner can cause the refusal.
  ASSERT_EQ(0, ::chown(file_.c_str(), 65534, 65534));
  std::string message;
  EXPECT_EQ(-1, stcheckdbrc(file_, message));
  EXPECT_NE(std::string::npos, message.find("Mode or ownership of file " + file_ + " incorrect"));
}

TEST_F(StcheckdbrcTest, MissingFile) {
  std::string message;
  EXPECT_EQ(1, stcheckdbrc(dir_ + "/none", message));
  EXPECT_NE(std::string::npos, message.find(dir_ + "/none"));
}

}  // namespace
