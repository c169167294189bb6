// A poll that keeps its listing from pass to pass sees what a fresh listing would:
// arrivals at once and in sequence order, departures, a waiting file rewritten under
// its own name, and a poll directory replaced behind its back.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "Mem.h"
#include "VemsFixture.h"

namespace {

using testsupport::writeFile;

class KeepingTask : public RCPW {
 public:
  KeepingTask(const char* name, const char* polldir, int verbose, const char* logpath,
              const char* logname, int installSignalHandlers, int daemon)
      : RCPW(name, polldir, verbose, logpath, logname, installSignalHandlers, daemon) {
    keepPollListing();
  }
  std::vector<std::string> events;

  int received(const char*, char* message, int, int, const char*) override {
    events.push_back(std::string("plain ") + message);
    return 0;
  }
  int received(const char*, Mem&, int, char*, const char*, const char*,
               const char* origName) override {
    events.push_back(std::string("bulk ") + origName);
    return 0;
  }
};

class VemsPollListingTest : public vemstest::VemsFixture {
 protected:
  std::string message(unsigned seq, const std::string& file, const std::string& suffix,
                      const std::string& content = "x") {
    const std::string path =
        poll_ + "/.ZEB," + std::to_string(seq) + ",1," + file + ",a,self." + suffix;
    writeFile(path, content);
    return path;
  }
  // One pass; the events it added.
  std::vector<std::string> pass(KeepingTask& task) {
    const size_t before = task.events.size();
    int n = 0;
    EXPECT_EQ(0, task.read(n));
    return std::vector<std::string>(task.events.begin() + static_cast<long>(before),
                                    task.events.end());
  }
  using Events = std::vector<std::string>;
};

TEST_F(VemsPollListingTest, ArrivalsAndDeparturesBetweenPassesAreSeenAtTheNextPass) {
  auto& task = start<KeepingTask>(0);
  ASSERT_EQ(0, task.status());
  message(10, "a.fits", "bulk");
  const std::string b = message(20, "b.fits", "bulk");
  message(30, "c.fits", "bulk");
  EXPECT_EQ(Events{"bulk a.fits"}, pass(task));
  // Another hand takes b; a text and a file numbered before c arrive.
  ASSERT_EQ(0, ::unlink(b.c_str()));
  message(40, "xxx", "plain", "hello");
  message(15, "d.fits", "bulk");
  EXPECT_EQ((Events{"plain hello", "bulk d.fits"}), pass(task));
  EXPECT_EQ(Events{"bulk c.fits"}, pass(task));
  EXPECT_EQ(Events{}, pass(task));
  // A waiting file rewritten under its own name by an exchange of names stays waiting.
  const std::string e = message(70, "e.fits", "bulk", "old");
  message(50, "f.fits", "bulk");
  message(60, "g.fits", "bulk");
  EXPECT_EQ(Events{"bulk f.fits"}, pass(task));
  const std::string tmp = e + ".XXXXXX.tmp";
  writeFile(tmp, "new");
  ASSERT_EQ(0, ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, e.c_str(), RENAME_EXCHANGE));
  ASSERT_EQ(0, ::unlink(tmp.c_str()));
  EXPECT_EQ(Events{"bulk g.fits"}, pass(task));
  EXPECT_EQ(Events{"bulk e.fits"}, pass(task));
}

TEST_F(VemsPollListingTest, APollDirectoryReplacedBehindTheWatchIsListedAgain) {
  auto& task = start<KeepingTask>(0);
  message(10, "a.fits", "bulk");
  message(20, "b.fits", "bulk");
  EXPECT_EQ(Events{"bulk a.fits"}, pass(task));
  ASSERT_EQ(0, ::rename(poll_.c_str(), (dir_ / "old-poll").c_str()));
  makeDir("poll");
  message(30, "c.fits", "bulk");
  EXPECT_EQ(Events{"bulk c.fits"}, pass(task));
  EXPECT_EQ(Events{}, pass(task));
}

}  // namespace
