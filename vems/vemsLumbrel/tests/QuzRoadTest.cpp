// Subscriber mode on the whole road: pelnovemc delivers to quz, quz forwards to
// Lumbrel, which ingests each file on arrival and journals it.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LumbrelFixture.h"
#include "WaitFor.h"

namespace {

using namespace lumbreltest;

// Runs the three programs as real child processes on one temporary directory tree. They share the
// log directory, so a test can follow the progress of all of them through logs().
class LumbrelQuzRoadTest : public LumbrelFixture {
 protected:
  void SetUp() override {
    LumbrelFixture::SetUp();
    // Each program gets its own poll and data directories, so that none picks up files meant for
    // another. The directories must exist before the first start().
    for (const char* d : {"quzpoll", "quzdata", "lpoll", "ldata", "bad", "log", "pickup", "inst"})
      ::mkdir((dir_ / d).c_str(), 0755);
    testsupport::writeFile(dir_ / "passwd", "s3cret\n", 0600);
  }
  // Starts one program with its output in the named file under dir_. The caller owns the returned
  // process and has to keep the pointer for as long as the program should run.
  std::unique_ptr<testsupport::ChildProcess> start(const std::vector<std::string>& argv,
                                                   const std::string& out,
                                                   const std::string& config = "") {
    testsupport::ChildProcess::Options o;
    o.outputPath = dir_ / out;
    o.environment = environment();
    o.environment["QUZ_LOG"] = dir_ / "log";
    o.environment["QUZ_PASSWD_FILE"] = dir_ / "passwd";
    // Without a config the variable is removed rather than left alone, so a QUZ_CONFIG set in the
    // shell that runs the tests can't leak into the child.
    if (config.empty())
      o.unsetEnvironment = {"QUZ_CONFIG"};
    else
      o.environment["QUZ_CONFIG"] = config;
    o.workingDirectory = dir_.path();
    return std::make_unique<testsupport::ChildProcess>(argv, o);
  }
  // Joins all log files under a heading with their name. They are read afresh on each call, so
  // waitFor can poll this until a line turns up.
  std::string logs() const {
    std::string text;
    for (const auto& name : testsupport::entryNames(dir_ / "log"))
      text += "--- " + name + "\n" + read(dir_ / ("log/" + name));
    return text;
  }
  bool logsHave(const std::string& text) const { return logs().find(text) != std::string::npos; }
};

TEST_F(LumbrelQuzRoadTest, FramesAreIngestedOnArrival) {
  // The test needs two programs from other directories of the build. It is skipped, not failed,
  // when either can't be executed.
  if (::access(QUZ_BIN, X_OK) != 0 || ::access(PELNOVEMC_BIN, X_OK) != 0)
    GTEST_SKIP() << "quz or pelnovemc not built";
  const std::string poll = ownUser() + "@wshost:" + dir_ / "quzpoll";
  auto quz =
      start({QUZ_BIN, "-quzdata", dir_ / "quzdata", "-polldir", dir_ / "quzpoll", "-baddir",
             dir_ / "bad", "-logpath", dir_ / "log", "-checkcmd", FRAME_CHECK_BIN, "-verbose", "1"},
            "quz.out");
  // The starting order matters: quz has to be up before Lumbrel subscribes to it, so its first log
  // lines are awaited here.
  ASSERT_TRUE(
      testsupport::waitFor([&] { return logsHave("QUZ-wshost"); }, std::chrono::seconds(10)))
      << logs();
  auto lumbrel = start({LUMBREL_BIN, "-subscribe", poll, "-quzdata", dir_ / "ldata", "-polldir",
                        dir_ / "lpoll", "-baddir", dir_ / "bad", "-logpath", dir_ / "log",
                        "-backlog", "0", "-logdb", "1", "-verbose", "1"},
                       "lumbrel.out");
  // Lumbrel must be on the subscriber list before the first frame is delivered. With -backlog 0
  // the test relies on forwarding at arrival alone.
  ASSERT_TRUE(testsupport::waitFor([&] { return logsHave("Added the SUBSCRIBER Lumbrel-wshost"); },
                                   std::chrono::seconds(15)))
      << logs() << read(dir_ / "lumbrel.out");
  // The supplier gets the address of quz through QUZ_CONFIG, the last argument here, and not
  // through a -supply option.
  auto supplier = start({PELNOVEMC_BIN, "-quzhost", "wshost", "-quzdata", dir_ / "quzdata",
                         "-polldir", dir_ / "pickup", "-logpath", dir_ / "log", "-id", "kwc"},
                        "pelnovemc.out", poll);
  // MJD 54163.5 is noon on 2007-03-04. Each step of 0.01 day is 864 seconds, so the frames start
  // at 12:14:24 and 12:28:48 and get different names.
  double mjd = 54163.5;
  for (const std::string name : {"a.fits", "b.fits"}) {
    // The server names frames by their time and checks them by their chip.
    const std::string path = frame(name, {str("INSTRUME", "KWC"), num("MJD-OBS", mjd += 0.01),
                                          str("HIERARCH ZEB DET CHIP1 ID", "CCD-7")});
    const std::string inst = dir_ / ("inst/" + name);
    // The supplier is already polling pickup, so the link is made last. A link to a file that is
    // not yet mode 0444 would be removed without delivery.
    ASSERT_EQ(0, ::rename(path.c_str(), inst.c_str()));
    ::chmod(inst.c_str(), 0444);
    ASSERT_EQ(0, ::symlink(inst.c_str(), (dir_ / ("pickup/" + name)).c_str()));
  }
  // The journal row is used as the sign that a frame is done, so the tables are queried after two
  // rows are there or 30 seconds have passed.
  const bool both = testsupport::waitFor(
      [&] { return query("select ctrl_mask from observations..vems_log").size() == 2; },
      std::chrono::seconds(30));
  EXPECT_TRUE(both) << logs();
  EXPECT_EQ(2u, query("select dp_id from observations..data_products").size()) << logs();
  EXPECT_EQ(std::vector<std::string>({"1000\tO", "1000\tO"}),
            query("select ctrl_mask, status from observations..vems_log where task_name = "
                  "'Lumbrel-wshost'"));
  EXPECT_EQ(2u, query("select fname from brel..mdfiles").size());
  // Stopped in the reverse order of starting, so that no program loses the server it talks to
  // while it is still running.
  supplier->stop();
  lumbrel->stop();
  quz->stop();
}

}  // namespace
