// The frame arrival task on real directories, its poll driven by hand: with a polling
// interval of 0 every call of process polls.
#include "FrameArrivalTask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TaskFixture.h"

using namespace testsupport;

namespace {

// A test builds a block with pendingBlock(), delivers files with stage() or writes them at their
// final paths, and calls wake() to poll. The task owns a block while it waits, and passedOn owns
// it once it comes back.
class FrameArrivalTaskTest : public TaskFixture {
 protected:
  void SetUp() override { configure({{"StagingDirPollingInterval", "0"}}); }

  // A block left pending by the frame request task: raw frames requested, calibration
  // files expected from other blocks.
  AssociationBlock* pendingBlock(const std::string& name, const std::vector<std::string>& raws,
                                 const std::vector<std::string>& calibs = {}) {
    AssociationBlock* ab = new AssociationBlock(dirs.processing / name);
    for (const std::string& raw : raws) {
      // The path is where the block wants the frame in the end. A staged file is matched by its
      // file name, so the directories here need not exist yet.
      ab->rawFiles.push_back(ABFile(root / raw, "SCI", true));
      ab->rawFiles.back().fileState = FILE_REQUESTED;
    }
    for (const std::string& calib : calibs) {
      ab->mcalibFiles.push_back(ABFile(root / calib, "0", false));
      // Marks a file that another block's jobs produce. It is noticed at its own path and not
      // delivered through staging.
      ab->mcalibFiles.back().fileState = FILE_DEPENDS_AB;
    }
    ab->abState = AB_FRAMES_PENDING;
    return ab;
  }
  void stage(const std::string& name, const std::string& content = "frame") {
    writeFile((dirs.staging / name).string(), content);
  }
  // One wake-up of the task with these new blocks; the blocks it passes on.
  std::vector<AssociationBlock*> wake(FrameArrivalTask& task,
                                      std::vector<AssociationBlock*> blocks = {}) {
    // The list serves both ways: the task takes out blocks that must wait and puts in those now
    // complete, including blocks from earlier calls.
    BasicTask::MessageList list(blocks.begin(), blocks.end());
    EXPECT_EQ(0, task.process(list));
    std::vector<AssociationBlock*> out;
    for (ACE_Message_Block* m : list) {
      out.push_back(dynamic_cast<AssociationBlock*>(m));
      // Ownership is taken at once, so the block is released even if a later check ends the test.
      passedOn.emplace_back(out.back());
    }
    return out;
  }
  // A failed stat() gives 0, so two missing files would compare equal; the caller reads both files
  // first.
  static ino_t inode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.string().c_str(), &info) == 0 ? info.st_ino : 0;
  }

  // The task releases the blocks it still holds when it ends; the test those it got back.
  struct Deleter {
    void operator()(AssociationBlock* ab) const { ab->release(); }
  };
  std::vector<std::unique_ptr<AssociationBlock, Deleter>> passedOn;
};

TEST_F(FrameArrivalTaskTest, DeliveredFramesGoWhereTheBlockWantsThem) {
  FrameArrivalTask task(*config);
  AssociationBlock* ab =
      pendingBlock("a.ab", {"raw/2008-01-01/XYZ.fits", "raw/2008-01-01/PQR.fits"});
  // The block asks for XYZ.fits, and the staged name with .Z added still counts as that frame.
  stage("XYZ.fits.Z", "compressed");
  stage("nobody.fits");
  fs::create_directory(dirs.staging / "PQR.fits");  // a directory of a waited-for name
  LogCapture log;
  // Only one of the two frames has arrived, so the task keeps the block and passes nothing on.
  EXPECT_TRUE(wake(task, {ab}).empty());
  EXPECT_EQ("compressed", readFile((root / "raw/2008-01-01/XYZ.fits.Z").string()))
      << "directories made, suffix kept";
  EXPECT_EQ(FILE_AVAILABLE, ab->rawFiles[0].fileState);
  EXPECT_EQ(FILE_REQUESTED, ab->rawFiles[1].fileState);
  EXPECT_EQ((std::vector<std::string>{"PQR.fits", "nobody.fits"}),
            entryNames(dirs.staging.string()));
  EXPECT_TRUE(
      log.contains("FrameArrivalTask::process() - ignoring unmatched raw file [nobody.fits]."));
  EXPECT_TRUE(log.contains("FrameArrivalTask::process() - ignoring directory [PQR.fits]."));

  // A different entry from the directory PQR.fits, so both can lie in staging, yet this one
  // matches the frame the block still lacks.
  stage("PQR.fits.fz");
  const std::vector<AssociationBlock*> out = wake(task);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(ab, out[0]);
  EXPECT_EQ(AB_FRAMES_AVAILABLE, ab->abState);
  EXPECT_TRUE(fs::exists(root / "raw/2008-01-01/PQR.fits.fz"));
  EXPECT_TRUE(log.contains("FrameArrivalTask::process() - all frames available for AB [a.ab]."));
  EXPECT_EQ(0u, task.pendingBlockCount());

  // A frame nobody waits for stays; a block that asks for it later gets it.
  AssociationBlock* late = pendingBlock("late.ab", {"raw/late/nobody.fits"});
  // The block comes back from the same call that brought it, so it is taken in before staging is
  // searched.
  ASSERT_EQ(1u, wake(task, {late}).size());
  EXPECT_TRUE(fs::exists(root / "raw/late/nobody.fits"));
}

TEST_F(FrameArrivalTaskTest, EveryBlockWaitingForAFrameGetsItAtItsOwnPath) {
  // Four blocks want F.fits at three paths: first and same share one, second also needs G.fits,
  // and blocked has a path that cannot be made yet.
  FrameArrivalTask task(*config);
  AssociationBlock* first = pendingBlock("first.ab", {"one/F.fits"});
  AssociationBlock* second = pendingBlock("second.ab", {"two/F.fits", "two/G.fits"});
  AssociationBlock* blocked = pendingBlock("blocked.ab", {"three/sub/F.fits"});
  AssociationBlock* same = pendingBlock("same.ab", {"one/F.fits"});
  // A plain file named three makes it impossible to create three/sub, so this one block's delivery
  // fails while the others succeed.
  writeFile((root / "three").string(), "a file where a directory is needed");
  EXPECT_TRUE(wake(task, {first, second, blocked, same}).empty());

  stage("F.fits", "F-content");
  LogCapture log;
  const std::vector<AssociationBlock*> out = wake(task);
  // second has F.fits but lacks G.fits, and blocked got nothing, so only the two blocks that share
  // one/F.fits are complete.
  EXPECT_EQ((std::vector<AssociationBlock*>{first, same}), out);
  EXPECT_EQ("F-content", readFile((root / "one/F.fits").string()));
  EXPECT_EQ("F-content", readFile((root / "two/F.fits").string()));
  // Equal inode numbers mean one file under two names, so the frame was not copied.
  EXPECT_EQ(inode(root / "one/F.fits"), inode(root / "two/F.fits"))
      << "a hard link on one file system";
  EXPECT_EQ(FILE_AVAILABLE, second->rawFiles[0].fileState);
  EXPECT_EQ(FILE_REQUESTED, blocked->rawFiles[0].fileState)
      << "it did not get the file, so it still waits";
  EXPECT_TRUE(log.contains("] at [" + (root / "three/sub/F.fits").string() +
                           "] as well; it stays pending."));
  EXPECT_TRUE(entryNames(dirs.staging.string()).empty());
  EXPECT_TRUE(entryNames((root / "two").string()) == (std::vector<std::string>{"F.fits"}))
      << "no temporary left";

  // A second delivery of the name reaches the block that is still waiting for it.
  fs::remove(root / "three");
  stage("F.fits", "again");
  stage("G.fits");
  std::vector<AssociationBlock*> both = wake(task);
  // F.fits completes blocked and G.fits completes second, in an order that depends on the
  // directory listing. Sorting both lists by address takes that order out of the comparison.
  std::sort(both.begin(), both.end());
  std::vector<AssociationBlock*> expected{second, blocked};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, both) << "in the order the staging directory lists them";
  EXPECT_EQ("again", readFile((root / "three/sub/F.fits").string()));
  // The block that wanted this path has already left the task, so the second delivery does not
  // replace its frame.
  EXPECT_EQ("F-content", readFile((root / "one/F.fits").string()));
  EXPECT_EQ(0u, task.pendingBlockCount());
}

TEST_F(FrameArrivalTaskTest, AStagedFileThatCannotBeMovedIsTriedAgainAtTheNextPoll) {
  FrameArrivalTask task(*config);
  AssociationBlock* ab = pendingBlock("a.ab", {"blocked/dir/H.fits"});
  writeFile((root / "blocked").string(), "");
  stage("H.fits");
  LogCapture log;
  EXPECT_TRUE(wake(task, {ab}).empty());
  EXPECT_TRUE(log.contains("FrameArrivalTask::process() - could not move raw file [" +
                           (dirs.staging / "H.fits").string() + " -> " +
                           (root / "blocked/dir/H.fits").string() + "]."));
  // Both must hold for a later try: the file remains in staging and the frame still counts as
  // requested.
  EXPECT_TRUE(fs::exists(dirs.staging / "H.fits"));
  EXPECT_EQ(FILE_REQUESTED, ab->rawFiles[0].fileState);

  fs::remove(root / "blocked");
  // Nothing new is staged and no block is added; with the obstacle gone, the same file is moved by
  // this poll.
  EXPECT_EQ(1u, wake(task).size());
  EXPECT_TRUE(fs::exists(root / "blocked/dir/H.fits"));
}

TEST_F(FrameArrivalTaskTest, FilesThatReachTheirOwnPathsCompleteTheirBlocks) {
  FrameArrivalTask task(*config);
  // This block has no raw frames at all, so its two markers alone decide when it is complete.
  AssociationBlock* join =
      pendingBlock("x_join.ab", {}, {"work/x.ab.01.done", "work/x.ab.02.done"});
  AssociationBlock* direct = pendingBlock("direct.ab", {"d1/K.fits"});
  AssociationBlock* other = pendingBlock("other.ab", {"d2/K.fits"});
  fs::create_directories(root / "d1");
  fs::create_directories(root / "work");
  // The .fz form counts only in staging. At the final path the exact name is needed, so direct
  // keeps waiting, as does join with one marker of two.
  writeFile((root / "d1/K.fits.fz").string(), "");
  writeFile((root / "work/x.ab.01.done").string(), "");
  EXPECT_TRUE(wake(task, {join, direct, other}).empty())
      << "a compressed form at the final path is not noticed";

  writeFile((root / "work/x.ab.02.done").string(), "");
  writeFile((root / "d1/K.fits").string(), "");
  // direct comes first although join was handed over first.
  EXPECT_EQ((std::vector<AssociationBlock*>{direct, join}), wake(task))
      << "raw frames are looked for first";
  EXPECT_EQ(FILE_AVAILABLE, join->mcalibFiles[1].fileState);

  // The other block still waits for a delivery of the same name.
  stage("K.fits");
  // The file written at d1/K.fits completed only the block with that path, while a staged file
  // serves by name, so d2/K.fits is filled from staging now.
  EXPECT_EQ((std::vector<AssociationBlock*>{other}), wake(task));
  EXPECT_TRUE(fs::exists(root / "d2/K.fits"));
}

TEST_F(FrameArrivalTaskTest, HeldBlocksAreReleasedWithTheTask) {
  std::atomic<int> released{0};
  // Counts destructor runs, which shows that the block was really destroyed and not merely dropped
  // from a list.
  struct Counted : AssociationBlock {
    explicit Counted(std::atomic<int>& r) : r_(r) {}
    ~Counted() override { ++r_; }
    std::atomic<int>& r_;
  };
  {
    FrameArrivalTask task(*config);
    Counted* ab = new Counted(released);
    // This file is never created, so the block cannot complete and is still held when the task
    // goes out of scope.
    ab->rawFiles.push_back(ABFile(root / "never.fits", "SCI", true));
    ab->abState = AB_FRAMES_PENDING;
    EXPECT_TRUE(wake(task, {ab}).empty());
    EXPECT_EQ(1u, task.pendingBlockCount());
  }
  // Exactly one: 0 would mean the block was leaked. It never came back through wake(), so passedOn
  // has no share in its release.
  EXPECT_EQ(1, released.load());
}

}  // namespace
