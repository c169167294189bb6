// The whole road as separate processes: one block whose frames are on disk and one
// that needs two frames (one compressed) from the archive, through the queue, the
// agent, the staging directory and the Condor stand-in, to the scheduled directory
// with their join blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Files.h"
#include "RoadHarness.h"
#include "WaitFor.h"

namespace {

using testsupport::RoadHarness;
namespace fs = std::filesystem;

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::string::size_type at = 0; (at = text.find(part, at)) != std::string::npos;
       at += part.size())
    ++n;
  return n;
}

TEST(SchedulerRoad, BlocksOnDiskAndFromTheArchiveEndScheduledWithTheirJoins) {
  RoadHarness road;
  const std::string raw = road.dir("raw");
  const std::string plain = "SIMPLE  =                    T / NEED1";
  const std::string big(30000, 'z');
  road.archiveFrame("NEED1", plain, false);
  road.archiveFrame("NEED2", big, true);
  road.diskFrame("2009-03-02/DISK1.fits", "d1");
  road.diskFrame("2009-03-02/DISK2.fits", "d2");
  road.start();
  road.dropBlock("ONDISK.ab", "RECIPE r\nRAWFILE " + raw + "/2009-03-02/DISK1.fits SCI\nRAWFILE " +
                                  raw + "/2009-03-02/DISK2.fits SCI\n");
  road.dropBlock("ARCHIVE.ab", "RECIPE r\nRAWFILE " + raw + "/2009-03-02/NEED1.fits SCI\nRAWFILE " +
                                   raw + "/2009-03-02/NEED2.fits SCI\nMCALIB REAL " + raw +
                                   "/2009-03-02/DISK1.fits B\n");

  const std::vector<std::string> done{"ARCHIVE.ab", "ARCHIVE_join.ab", "ONDISK.ab",
                                      "ONDISK_join.ab"};
  const bool finished = testsupport::waitFor([&] { return road.entries("scheduled") == done; },
                                             std::chrono::seconds(90));
  road.stop();
  ASSERT_TRUE(finished) << road.schedulerLog() << road.agentLog();

  EXPECT_EQ(plain, testsupport::readFile(raw + "/2009-03-02/NEED1.fits"));
  EXPECT_EQ(big, testsupport::readFile(raw + "/2009-03-02/NEED2.fits"))
      << "decompressed by the agent";
  for (const char* name : {"submission", "processing", "failure"})
    EXPECT_TRUE(road.entries(name).empty()) << name;
  for (const std::string& name : road.entries("staging")) {
    EXPECT_TRUE(fs::is_directory(road.dir("staging") + "/" + name))
        << "only the agent's fetch directory: " << name;
  }

  // The queue: exactly one row per missing frame, inserted by the scheduler and taken
  // to Replicated by the agent (its report deletes them later).
  int inserts = 0;
  for (const testsupport::JournalEntry& entry : road.db().journal()) {
    if (entry.kind == "batch" &&
        entry.text.find("INSERT INTO replication..replication_requests") == 0) {
      ++inserts;
      EXPECT_NE(std::string::npos, entry.text.find("'Tarvex'")) << entry.text;
    }
  }
  EXPECT_EQ(2, inserts);
  for (const std::string& row : road.queueRows()) {
    EXPECT_TRUE(row == "NEED1\t5" || row == "NEED2\t5") << row;
  }

  // Two processing jobs per block, then one join job per block, each in its own
  // working directory with the markers and results the stand-in commands leave.
  const std::string condor = road.condorLog();
  EXPECT_EQ(4, countOf(condor, "/process_ab -a "));
  EXPECT_EQ(2, countOf(condor, "/join_ab -a "));
  for (const std::string block : {"ONDISK", "ARCHIVE"}) {
    bool markers = false, joined = false;
    for (const std::string& work : road.entries("condor")) {
      const std::string path = road.dir("condor") + "/" + work;
      if (work.rfind(block + ".ab-", 0) == 0) {
        markers =
            testsupport::waitFor([&] { return fs::exists(path + "/" + block + ".ab.02.done"); },
                                 std::chrono::seconds(5)) &&
            fs::exists(path + "/" + block + ".ab.01.done");
      }
      if (work.rfind(block + "_join.ab-", 0) == 0) {
        joined = testsupport::waitFor([&] { return fs::exists(path + "/" + block + ".ab.joined"); },
                                      std::chrono::seconds(5));
      }
    }
    EXPECT_TRUE(markers) << block;
    EXPECT_TRUE(joined) << block;
  }
  const std::string log = road.schedulerLog();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The submission routine checks the unused command of a join block as a path too.
    const std::string unused = "CondorSubmit - non-existent path ";
    const bool unusedCommand =
        line.size() >= unused.size() &&
        line.compare(line.size() - unused.size(), unused.size(), unused) == 0;
    EXPECT_TRUE(line.find("ERROR [ ") == std::string::npos || unusedCommand) << line;
    EXPECT_EQ(std::string::npos, line.find(" DEBUG [ "))
        << "the priorities of the configuration apply";
  }
  EXPECT_EQ(std::string::npos, log.find(road.db().password()));
}

}  // namespace
