// The whole stream in one process on real directories, the stand-in database server and
// the Condor stand-in; the test itself plays the replication agent by dropping the
// requested frames into the staging directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ABStream.h"
#include "TarvexDbFixture.h"

using namespace testsupport;

namespace {

const std::string STANDIN = CONDOR_STANDIN_DIR;

class SchedulerRoadTest : public TarvexDbFixture {
 protected:
  void SetUp() override {
    TarvexDbFixture::SetUp();
    ::setenv("CONDOR_STANDIN_LOG", (root / "condor.log").string().c_str(), 1);
    fs::create_directories(root / "condor");
    fs::create_directories(root / "raw");
    configureDb({{"ProcessABCmd", STANDIN + "/process_ab"},
                 {"JoinABCmd", STANDIN + "/join_ab"},
                 {"CondorSubmitCmd", STANDIN + "/condor_submit"},
                 {"CondorSubmitDAGCmd", STANDIN + "/condor_submit_dag"},
                 {"CondorBaseDir", (root / "condor").string()},
                 {"NumFITSExtensions", "2"}});
  }
  void TearDown() override { ::unsetenv("CONDOR_STANDIN_LOG"); }

  // As a pipeline front end or an agent hands over files: complete, under the final name.
  void handOver(const fs::path& dir, const std::string& name, const std::string& content) {
    writeFile((dir / ("." + name + ".part")).string(), content);
    fs::rename(dir / ("." + name + ".part"), dir / name);
  }
};

TEST_F(SchedulerRoadTest, BlocksWithFramesOnDiskAndFromTheArchiveAreScheduledWithTheirJoins) {
  const fs::path raw = root / "raw";
  writeFile((raw / "A1.fits").string(), "a1");
  writeFile((raw / "A2.fits").string(), "a2");
  LogCapture log;  // keeps the tasks' lines out of the test output
  ABStream stream(*config);
  ASSERT_EQ(0, stream.open(nullptr, nullptr, nullptr));
  handOver(dirs.submission, "A.ab",
           "RECIPE r\nRAWFILE " + (raw / "A1.fits").string() + " SCI\nRAWFILE " +
               (raw / "A2.fits").string() + " SCI\n");
  handOver(dirs.submission, "B.ab",
           "RECIPE r\nRAWFILE " + (raw / "B1.fits").string() + " SCI\nRAWFILE " +
               (raw / "sub/B2.fits").string() + " SCI\nRAWFILE " + (raw / "A1.fits").string() +
               " SCI\n");

  ASSERT_TRUE(waitFor([&] { return queueRows().size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"B1\tTarvex\t0", "B2\tTarvex\t0"}), queueRows());
  handOver(dirs.staging, "B1.fits", "b1");
  handOver(dirs.staging, "B2.fits.Z", "b2z");

  const std::vector<std::string> done{"A.ab", "A_join.ab", "B.ab", "B_join.ab"};
  ASSERT_TRUE(waitFor([&] { return entryNames(dirs.scheduled.string()) == done; },
                      std::chrono::seconds(30)))
      << "scheduled: " << entryNames(dirs.scheduled.string()).size();
  EXPECT_EQ("b2z", readFile((raw / "sub/B2.fits.Z").string()));
  EXPECT_EQ("b1", readFile((raw / "B1.fits").string()));
  for (const fs::path* dir : {&dirs.submission, &dirs.processing, &dirs.failure, &dirs.staging}) {
    EXPECT_TRUE(entryNames((*dir).string()).empty()) << *dir;
  }
  // Each join job ran after the two jobs of its block.
  for (const std::string block : {"A.ab", "B.ab"}) {
    bool joined = false;
    for (const std::string& work : entryNames((root / "condor").string())) {
      if (work.compare(0, block.size() - 3 + 9, block.substr(0, block.size() - 3) + "_join.ab-") ==
          0) {
        joined = waitFor([&] { return fs::exists(root / "condor" / work / (block + ".joined")); });
      }
    }
    EXPECT_TRUE(joined) << block;
  }
  EXPECT_EQ(0, failures.count());
}

}  // namespace
