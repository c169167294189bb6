/*
 * Exercises the two tasks at the end of the stream: one files failed blocks in the failure
 * directory, the other reports and releases whatever arrives. Where the outcome for single blocks
 * matters, process() is called directly on a list of stack objects. Where the service thread
 * matters, open() starts it, put() feeds it and close(1) ends it, with a CollectorTask behind the
 * failure task to show what was passed on.
 */
#include <gtest/gtest.h>

#include "ABFailureTask.h"
#include "EndTask.h"
#include "TaskFixture.h"

using namespace testsupport;

namespace {

class ABFailureTaskTest : public TaskFixture {};

// Made with new, unlike the stack blocks given straight to process(), because put() hands the
// block over to the tasks.
AssociationBlock* failedBlock(const fs::path& path) {
  AssociationBlock* ab = new AssociationBlock(path);
  ab->abState = AB_FAILED;
  return ab;
}

TEST_F(ABFailureTaskTest, FilesFailedBlocksUnderAFreeName) {
  // The two x.ab files differ in content, so an overwritten file can be told from a renamed one.
  writeFile((dirs.processing / "x.ab").string(), "second");
  writeFile((dirs.failure / "x.ab").string(), "first");
  writeFile((dirs.submission / "y.ab").string(), "y");
  ABFailureTask task(*config);
  ASSERT_EQ(0, task.open());

  // No file is written for gone.ab, so its move has to fail. It stands second in the list, ahead
  // of two blocks that can still be filed.
  AssociationBlock renamed(dirs.processing / "x.ab"), plain(dirs.submission / "y.ab"),
      vanished(dirs.processing / "gone.ab"), later(dirs.processing / "later.ab");
  writeFile(later.abFilePath.string(), "later");
  BasicTask::MessageList list;
  for (AssociationBlock* ab : {&renamed, &vanished, &plain, &later}) {
    ab->abState = AB_FAILED;
    list.push_back(ab);
  }
  LogCapture log;
  EXPECT_EQ(0, task.process(list));
  EXPECT_EQ(4u, list.size());

  EXPECT_EQ("first", readFile((dirs.failure / "x.ab").string()));
  // The free name is the task's own choice, so the test asks only for the right directory and a
  // name other than x.ab. The block's path has to follow the file, as the next reads and the log
  // check go through it.
  EXPECT_EQ(dirs.failure, renamed.abFilePath.parent_path());
  EXPECT_NE("x.ab", renamed.abFilePath.filename().string());
  EXPECT_EQ("second", readFile(renamed.abFilePath.string()));
  EXPECT_TRUE(log.contains("WARN  [ "));
  EXPECT_TRUE(log.contains("ABFailureTask::process() - AB [x.ab] renamed to [" +
                           renamed.abFilePath.filename().string() +
                           "] and moved to failure directory [" + dirs.failure.string() + "]."));
  EXPECT_EQ(dirs.failure / "y.ab", plain.abFilePath);
  EXPECT_TRUE(log.contains("ABFailureTask::process() - AB [y.ab] moved to failure directory [" +
                           dirs.failure.string() + "]."));
  // One block that cannot be filed does not hold up the rest of the list.
  EXPECT_EQ(dirs.processing / "gone.ab", vanished.abFilePath);
  EXPECT_TRUE(
      log.contains("ABFailureTask::process() - could not move AB [gone.ab] to failure directory [" +
                   dirs.failure.string() + "]."));
  EXPECT_EQ(dirs.failure / "later.ab", later.abFilePath);
  for (AssociationBlock* ab : {&renamed, &vanished, &plain, &later})
    EXPECT_EQ(AB_FAILED, ab->abState);
  list.clear();
  EXPECT_EQ(0, task.close(1));
}

TEST_F(ABFailureTaskTest, ThreadKeepsServingAfterAFilingFailure) {
  CollectorTask sink;
  ABFailureTask task(*config);
  task.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());

  writeFile((dirs.processing / "a.ab").string(), "");
  writeFile((dirs.processing / "b.ab").string(), "");
  // Removed after open(), which refuses a missing directory; the failure then strikes a task that
  // is already running.
  fs::remove(dirs.failure);
  LogCapture log;
  task.put(failedBlock(dirs.processing / "a.ab"));
  // Waiting for the first block matters: were the directory created again too early, a.ab could be
  // moved after all. Its arrival also shows that a block is passed on even when it could not be
  // filed.
  ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
  EXPECT_TRUE(
      log.contains("ABFailureTask::process() - could not move AB [a.ab] to failure directory ["));
  EXPECT_TRUE(fs::exists(dirs.processing / "a.ab"));

  fs::create_directory(dirs.failure);
  task.put(failedBlock(dirs.processing / "b.ab"));
  ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"b.ab"}), entryNames(dirs.failure.string()));
  EXPECT_EQ((dirs.failure / "b.ab").string(), sink.paths()[1]);
  // The thread that met the failed move is still the one serving.
  EXPECT_EQ(1u, task.thr_count());
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(0, failures.count());
}

TEST_F(ABFailureTaskTest, TakesOnlyFailedBlocksAndNeedsItsDirectory) {
  ABFailureTask task(*config);
  expectTakesOnly(task, AB_FAILED);

  LogCapture log;
  configure({{"FailureDir", (root / "nowhere").string()}});
  ABFailureTask noDir(*config);
  // A missing failure directory is refused at the start, before any block depends on it.
  EXPECT_EQ(-1, noDir.open());
  EXPECT_TRUE(log.contains(
      "ABFailureTask::open() - path error (check configuration parameter \"FailureDir\")."));
}

class EndTaskTest : public TaskFixture {};

TEST_F(EndTaskTest, ReportsUnexpectedStatesAndReleasesEverything) {
  EndTask task(*config);
  AssociationBlock available("/p/avail.ab"), scheduled("/s/sched.ab"), failed("/f/fail.ab");
  available.abState = AB_FRAMES_AVAILABLE;
  scheduled.abState = AB_SCHEDULED;
  failed.abState = AB_FAILED;
  ACE_Message_Block plain;
  // These messages live on the stack, which works because process() only reports. The release is
  // done in next_step(), which the second half of the test reaches through the task's thread.
  BasicTask::MessageList list{&available, &scheduled, &failed, &plain};
  LogCapture log;
  EXPECT_TRUE(task.canProcessMessage(&plain));
  EXPECT_EQ(0, task.process(list));
  EXPECT_EQ(1, log.count("EndTask::process() - AssociationBlock received with unexpected state "
                         "[AB_FRAMES_AVAILABLE]."));
  // Three blocks but one complaint: scheduled and failed are the two states a block may properly
  // end in.
  EXPECT_EQ(1, log.count("unexpected state"));
  EXPECT_TRUE(log.contains("EndTask::process() - received AB [sched.ab]."));
  EXPECT_TRUE(log.contains("WARN  [ "));
  EXPECT_TRUE(log.contains("EndTask::process() - received unclassified message."));
  list.clear();

  ASSERT_EQ(0, task.open());
  std::atomic<int> released{0};
  task.put(new TrackedMessage(released));
  AssociationBlock* ab = new AssociationBlock("/s/x.ab");
  ab->abState = AB_SCHEDULED;
  task.put(ab);
  // close(1) has to return after both queued messages were handled, otherwise the release count
  // below could still be 0.
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(1, released.load());
  // Two lines, for the tracked message and for the block, which has no counter of its own.
  EXPECT_EQ(2, log.count("EndTask::next_step() - releasing message."));
  EXPECT_EQ(0, failures.count());
}

}  // namespace
