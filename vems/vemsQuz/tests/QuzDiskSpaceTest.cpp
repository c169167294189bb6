// Disk space handling: the settings as a table, and the relief of a full data disk on
// two small tmpfs mounts in a private mount namespace.
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "QUZDiskSpace.h"
#include "PrivateMount.h"
#include "QuzFixture.h"

namespace {

using quztest::contains;

// Every variable the settings are read from. They are cleared around each test and between table
// rows, so that neither the caller's environment nor an earlier case shows through.
const char* const SETTINGS[] = {"QUZ_SECONDARY_DATA", "QUZ_CRITICAL_DISK_SPACE",
                                "QUZ_OPERATIONAL_DISK_SPACE", "QUZ_IDLE_TIME_START",
                                "QUZ_IDLE_TIME_STOP"};

class QuzDiskSpaceTest : public quztest::QuzFixture {
 protected:
  // The settings live in globals that outlast a test in the same process, so they are put back to
  // their starting values here. 500 is the default critical space in MB that the warning in the
  // first settings case names.
  void SetUp() override {
    QuzFixture::SetUp();
    for (const char* s : SETTINGS) ::unsetenv(s);
    glob_secondaryQuzData.clear();
    glob_criticalDiskSpace = 500;
    glob_operationalDiskSpace = 0;
    glob_idleTimeStart.clear();
    glob_idleTimeStop.clear();
    secondary_ = makeDir("secondary");
  }
  // The secondary path lies in this test's temporary directory, so it is cleared before a later
  // test could act on it. The fixed clock is dropped as well.
  void TearDown() override {
    for (const char* s : SETTINGS) ::unsetenv(s);
    ::unsetenv("TIMESTAMP_NOW");
    glob_secondaryQuzData.clear();
    QuzFixture::TearDown();
  }
  // Two small disks: the data root with 3 MB free after the frames below, the
  // secondary with secondarySize.
  bool twoDisks(const char* secondarySize = "64m") {
    // The namespace comes first, so that the mounts stay invisible to the rest of the machine. The
    // first step that fails ends the chain, and the callers then skip their test.
    if (!testsupport::privateMountNamespace() || !testsupport::mountTmpfs(dir_ / "data", "8m") ||
        !testsupport::mountTmpfs(secondary_, secondarySize))
      return false;
    const std::string mb(1 << 20, 'x');
    // Five files of 1 MB on an 8 MB disk leave the 3 MB free that the thresholds below are chosen
    // around. Three of the files share a night, so mkdir fails on an existing directory there,
    // which does no harm.
    for (const char* f : {"2026-12-01/a.fits", "2026-12-01/b.fits", "2026-12-02/c.fits",
                          "2026-12-03/d.fits", "2026-12-01/e.paf"}) {
      const std::string path = dir_ / ("data/" + std::string(f));
      ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
      testsupport::writeFile(path, mb, 0444);
    }
    // A link in the oldest night, with a name that sorts before a.fits. It stands for a file that
    // already lives elsewhere and must be passed over when files are moved.
    return ::symlink((dir_ / "inst/elsewhere.fits").c_str(),
                     (dir_ / "data/2026-12-01/0-moved.fits").c_str()) == 0;
  }
  // lstat looks at the link itself; stat would follow it and report the file it points to.
  bool isLink(const std::string& rel) const {
    struct stat st;
    return ::lstat((dir_ / ("data/" + rel)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  bool onSecondary(const std::string& rel) const {
    return ::access((secondary_ + "/" + rel).c_str(), F_OK) == 0;
  }
  std::string report() {
    std::ostringstream os;
    quz_->makeReportInfo(os);
    return os.str();
  }

  std::string secondary_;
};

TEST_F(QuzDiskSpaceTest, SettingsAreCheckedAtStart) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    bool ok;
    std::string text;  // in the log
  };
  const std::string sec = dir_ / "secondary";
  // The refused rows mark the limits: the operational space must be greater than the critical one,
  // so 300 against 300 fails, and a window from 22:00 to 06:00 fails because it crosses midnight.
  // A missing critical space or idle start only gives a warning.
  const std::vector<Case> cases = {
      {{{"QUZ_SECONDARY_DATA", sec.c_str()}},
       true,
       "[WARNING] QUZ_CRITICAL_DISK_SPACE is not defined or invalid, using default value of 500 "
       "MB"},
      {{{"QUZ_SECONDARY_DATA", "/no/such/dir"}},
       false,
       "QUZ_SECONDARY_DATA is invalid : /no/such/dir"},
      {{{"QUZ_SECONDARY_DATA", sec.c_str()},
        {"QUZ_CRITICAL_DISK_SPACE", "300"},
        {"QUZ_OPERATIONAL_DISK_SPACE", "300"}},
       false,
       "QUZ_OPERATIONAL_DISK_SPACE (300.0) should be greater than QUZ_CRITICAL_DISK_SPACE (300.0)"},
      {{{"QUZ_SECONDARY_DATA", sec.c_str()}, {"QUZ_OPERATIONAL_DISK_SPACE", "lots"}},
       false,
       "QUZ_OPERATIONAL_DISK_SPACE is invalid : lots"},
      {{{"QUZ_SECONDARY_DATA", sec.c_str()},
        {"QUZ_OPERATIONAL_DISK_SPACE", "900"},
        {"QUZ_IDLE_TIME_START", "22:00"},
        {"QUZ_IDLE_TIME_STOP", "06:00"}},
       false,
       "QUZ_IDLE_TIME_STOP is invalid : 06:00"},
      {{{"QUZ_SECONDARY_DATA", sec.c_str()},
        {"QUZ_OPERATIONAL_DISK_SPACE", "900"},
        {"QUZ_IDLE_TIME_START", "2am"}},
       false,
       "QUZ_IDLE_TIME_START is invalid : 2am"},
      {{{"QUZ_SECONDARY_DATA", sec.c_str()}, {"QUZ_OPERATIONAL_DISK_SPACE", "900"}},
       true,
       "[WARNING] QUZ_IDLE_TIME_START is not defined"},
  };
  // Started for its log, which is where the messages are looked for. The log is not emptied
  // between rows, so each row needs a text that no other row produces.
  server();
  for (const Case& c : cases) {
    for (const char* s : SETTINGS) ::unsetenv(s);
    for (const auto& e : c.env) ::setenv(e.first, e.second, 1);
    const int rc = getEnvForDiskSpaceHandling();
    EXPECT_EQ(c.ok, rc == 0) << c.text;
    EXPECT_TRUE(logHas(c.text)) << c.text << "\n" << log();
  }
}

TEST_F(QuzDiskSpaceTest, TheReportShowsTheSettings) {
  server();
  EXPECT_TRUE(contains(report(), "Secondary data path: _not_defined_\n"));
  // Fixes the order of the report: the disk settings stand before the delivery mode.
  EXPECT_LT(report().find("Secondary data path: "), report().find("Concurrent data delivery: "))
      << report();
  ::setenv("QUZ_SECONDARY_DATA", secondary_.c_str(), 1);
  ::setenv("QUZ_CRITICAL_DISK_SPACE", "250.5", 1);
  ::setenv("QUZ_OPERATIONAL_DISK_SPACE", "900", 1);
  ::setenv("QUZ_IDLE_TIME_START", "02:00", 1);
  ::setenv("QUZ_IDLE_TIME_STOP", "06:00", 1);
  // Setting the variables alone changes nothing; this call copies them into the globals that the
  // report shows.
  ASSERT_EQ(0, getEnvForDiskSpaceHandling()) << log();
  EXPECT_TRUE(contains(report(), "Secondary data path: " + secondary_ +
                                     "\nCritical disk space: 250.5 MB\nOperational disk space: "
                                     "900 MB\nIdle time start: 02:00\nIdle time stop: 06:00\n"))
      << report();
}

// With 3 MB free and a threshold of 4.5 MB, moving a.fits gives 4 MB, which is still too little,
// and moving b.fits gives 5 MB, which is enough. So exactly two frames move, both from the oldest
// night, and the later nights stay.
TEST_F(QuzDiskSpaceTest, OldestFramesMoveFirstAndLeaveLinks) {
  if (!twoDisks()) GTEST_SKIP() << "no private mount namespace with tmpfs here";
  QUZ& q = server();
  ::setenv("QUZ_SECONDARY_DATA", secondary_.c_str(), 1);
  ::setenv("QUZ_CRITICAL_DISK_SPACE", "4.5", 1);
  // The server is already running here, so the settings are read by hand; in the program they are
  // read before the server is built.
  ASSERT_EQ(0, getEnvForDiskSpaceHandling()) << log();
  EXPECT_EQ(0, q.handleFilesystems()) << log();
  EXPECT_TRUE(
      logHas("is less than the threshold QUZ_CRITICAL_DISK_SPACE (4.5 MB). Trying to "
             "free some space by moving data files to " +
             secondary_ + "."))
      << log();
  for (const char* f : {"2026-12-01/a.fits", "2026-12-01/b.fits"}) {
    EXPECT_TRUE(isLink(f)) << f << log();
    EXPECT_TRUE(onSecondary(f)) << f;
  }
  // e.paf stays although it belongs to the oldest night, because only frames are moved.
  for (const char* f : {"2026-12-02/c.fits", "2026-12-03/d.fits", "2026-12-01/e.paf"})
    EXPECT_FALSE(isLink(f) || onSecondary(f)) << f;
  EXPECT_FALSE(onSecondary("2026-12-01/0-moved.fits"));
  EXPECT_TRUE(logHas("Resuming normal operations.")) << log();
  EXPECT_TRUE(logHas("Moved 2 files (2.0 mbytes) from " + (dir_ / "data") + " to " + secondary_))
      << log();
  // Above the threshold now: a second pass does nothing.
  EXPECT_EQ(0, q.handleFilesystems());
  EXPECT_FALSE(isLink("2026-12-02/c.fits"));
}

// The 3 MB free are above the critical 0.5 MB but below the operational 4.5 MB, so files may move
// only inside the idle window. At 06:01 nothing happens; at 06:00 exactly the move still starts.
TEST_F(QuzDiskSpaceTest, TheIdleWindowIncludesItsStop) {
  if (!twoDisks()) GTEST_SKIP() << "no private mount namespace with tmpfs here";
  QUZ& q = server();
  ::setenv("QUZ_SECONDARY_DATA", secondary_.c_str(), 1);
  ::setenv("QUZ_CRITICAL_DISK_SPACE", "0.5", 1);
  ::setenv("QUZ_OPERATIONAL_DISK_SPACE", "4.5", 1);
  ::setenv("QUZ_IDLE_TIME_START", "02:00", 1);
  ::setenv("QUZ_IDLE_TIME_STOP", "06:00", 1);
  ASSERT_EQ(0, getEnvForDiskSpaceHandling()) << log();
  ::setenv("TIMESTAMP_NOW", "2026-12-19T06:01:00", 1);
  // The same server is asked twice with a different clock, so the time must be read anew on each
  // call.
  EXPECT_EQ(0, q.handleFilesystems());
  EXPECT_FALSE(isLink("2026-12-01/a.fits")) << log();
  ::setenv("TIMESTAMP_NOW", "2026-12-19T06:00:00", 1);
  EXPECT_EQ(0, q.handleFilesystems());
  EXPECT_TRUE(logHas("the threshold QUZ_OPERATIONAL_DISK_SPACE (4.5 MB)")) << log();
  EXPECT_TRUE(isLink("2026-12-01/a.fits")) << log();
}

// The secondary holds 2 MB even when empty, less than the 3 MB still free on the data disk.
// Although the critical threshold is missed, no frame moves, the call still returns 0 and the
// attempt is not announced.
TEST_F(QuzDiskSpaceTest, ASmallerSecondaryTakesNothing) {
  if (!twoDisks("2m")) GTEST_SKIP() << "no private mount namespace with tmpfs here";
  QUZ& q = server();
  ::setenv("QUZ_SECONDARY_DATA", secondary_.c_str(), 1);
  ::setenv("QUZ_CRITICAL_DISK_SPACE", "4.5", 1);
  ASSERT_EQ(0, getEnvForDiskSpaceHandling()) << log();
  EXPECT_EQ(0, q.handleFilesystems());
  for (const char* f : {"2026-12-01/a.fits", "2026-12-02/c.fits"}) EXPECT_FALSE(isLink(f)) << f;
  EXPECT_FALSE(logHas("Trying to free some space")) << log();
}

}  // namespace
