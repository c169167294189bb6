// Temporary directories go away however a test process ends.
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ChildProcess.h"
#include "Files.h"
#include "ScopedEnv.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class TempDirDeathTest : public ::testing::Test {
 protected:
  // The child is a fork, so it writes where the parent reads; its exit() must leave the
  // parent's directories alone.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  // The test's own list, not the run's.
  const TempDir work_{"tempdirtest"};
  const std::string list_ = work_ / "list";
  const testsupport::ScopedEnv env_{"ZEL_TEST_TEMP_LIST", list_};
  const std::string pathFile_ = work_ / "child.path";
};

// A child that calls exit() without unwinding, as a death test's child does.
TEST_F(TempDirDeathTest, ExitWithoutUnwindingRemovesTheDirectory) {
  EXPECT_EXIT(
      {
        static TempDir* leaked = new TempDir("tempdirexit");
        testsupport::writeFile(pathFile_, leaked->path());
        testsupport::writeFile(leaked->file("inner"), "x");
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  const std::string path = readFile(pathFile_);
  ASSERT_EQ(0u, path.rfind("/tmp/tempdirexit-", 0)) << path;
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(exists(work_.path()));
}

// A killed child (ctest's time-out) leaves its directory; the sweep removes it and keeps
// the line of a process that still runs.
TEST_F(TempDirDeathTest, SweepRemovesWhatAKilledProcessLeft) {
  EXPECT_EXIT(
      {
        static TempDir* leaked = new TempDir("tempdirkill");
        testsupport::writeFile(pathFile_, leaked->path());
        ::mkdir(leaked->file("locked").c_str(), 0);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const std::string path = readFile(pathFile_);
  ASSERT_TRUE(exists(path + "/locked")) << path;
  const TempDir alive("tempdiralive");
  const std::string ownList = list_ + "." + std::to_string(::getuid());

  std::string output;
  ASSERT_EQ(0, testsupport::runProgram({"/bin/sh", REMOVE_TEMP_DIRS_SCRIPT, list_}, "", &output))
      << output;
  EXPECT_FALSE(exists(path)) << output;
  EXPECT_TRUE(exists(alive.path()));
  const std::string kept = readFile(ownList);
  EXPECT_EQ(std::string::npos, kept.find(path)) << kept;
  EXPECT_NE(std::string::npos, kept.find(" " + alive.path() + "\n")) << kept;
}

}  // namespace
