// The stream of the seven tasks: order, routing by state, start failures.
#include "ABStream.h"

#include <ace/Stream_Modules.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TaskFixture.h"

using namespace testsupport;

namespace {

// The four commands below are taken from this directory, so the stream tests call no installed
// Condor tool.
const std::string STANDIN = CONDOR_STANDIN_DIR;

// Opening the stream also opens CondorSubmitTask, so the Condor settings are put in place before
// each test.
class ABStreamTest : public TaskFixture {
 protected:
  void SetUp() override { configure(condor()); }
  std::map<std::string, std::string> condor() const {
    return {{"ProcessABCmd", STANDIN + "/process_ab"},
            {"JoinABCmd", STANDIN + "/join_ab"},
            {"CondorSubmitCmd", STANDIN + "/condor_submit"},
            {"CondorSubmitDAGCmd", STANDIN + "/condor_submit_dag"},
            {"CondorBaseDir", root.string()}};
  }
};

// Counts its own destruction, which shows from outside that the stream has released the block. It
// holds a reference to the counter, so the counter has to live at least as long as the block.
struct CountedBlock : AssociationBlock {
  CountedBlock(std::atomic<int>& released, const fs::path& path, ABState state)
      : AssociationBlock(path), released_(released) {
    abState = state;
  }
  ~CountedBlock() override { ++released_; }
  std::atomic<int>& released_;
};

std::vector<std::string> moduleNames(const ABStream& stream) {
  std::vector<std::string> names;
  ACE_Stream_Iterator<ACE_MT_SYNCH> it(stream);
  const ACE_Module<ACE_MT_SYNCH>* module = nullptr;
  // The iterator runs from the head of the stream downwards; next() returns 0 past the last
  // module.
  for (; it.next(module) != 0; it.advance()) names.push_back(ACE_TEXT_ALWAYS_CHAR(module->name()));
  return names;
}

TEST_F(ABStreamTest, SevenTasksInOrderAndBlocksGoToTheFirstTaskThatTakesTheirState) {
  // Declared outside the stream's scope, so that a block released while the stream closes can
  // still count.
  std::atomic<int> released{0};
  {
    ABStream stream(*config);
    ASSERT_EQ(0, stream.open(nullptr, nullptr, nullptr));
    // ACE's own stream head comes first, then the seven tasks. EndTask is the last module, so
    // whatever no task keeps is released there.
    EXPECT_EQ((std::vector<std::string>{"ACE_Stream_Head", "ABReceiverTask", "ABParserTask",
                                        "FrameRequestTask", "FrameArrivalTask", "CondorSubmitTask",
                                        "ABFailureTask", "EndTask"}),
              moduleNames(stream));

    // The failed block needs a real file, which ABFailureTask moves. The scheduled one needs none,
    // since it passes through to EndTask.
    writeFile((dirs.processing / "failed.ab").string(), "");
    LogCapture log;
    ASSERT_NE(
        -1, stream.put(new CountedBlock(released, dirs.processing / "scheduled.ab", AB_SCHEDULED)));
    ASSERT_NE(-1, stream.put(new CountedBlock(released, dirs.processing / "failed.ab", AB_FAILED)));
    ASSERT_TRUE(waitFor([&] { return released.load() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"failed.ab"}), entryNames(dirs.failure.string()));
    EXPECT_FALSE(log.contains("unexpected state"));

    // A block a parser failed passes the frame, arrival and submit tasks untouched.
    writeFile((dirs.submission / "broken.ab").string(), "RAWFILE /d/a\x02.fits SCI\n");
    ASSERT_TRUE(waitFor([&] { return fs::exists(dirs.failure / "broken.ab"); }));
  }
  EXPECT_EQ(0, failures.count());
}

TEST_F(ABStreamTest, ATaskThatCannotStartFailsTheOpenAndTheStartedOnesStopWithTheStream) {
  // CondorSubmitTask refuses to open without this directory.
  fs::remove(dirs.scheduled);
  LogCapture log;
  {
    ABStream stream(*config);
    EXPECT_EQ(-1, stream.open(nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.contains(
        "CondorSubmitTask::open() - path error (check configuration parameter \"ScheduledDir\")."));
    EXPECT_TRUE(
        log.contains("ABStream::open() - could not push the condorSubmitModule onto the stream."));
    // Modules are pushed from the end of the stream towards the head, so a task finds its
    // successors running when it starts. The failed push is the third: EndTask and ABFailureTask
    // are running, CondorSubmitTask is listed though its open failed, and the four tasks before it
    // were never added.
    const std::vector<std::string> names = moduleNames(stream);
    EXPECT_EQ((std::vector<std::string>{"ACE_Stream_Head", "CondorSubmitTask", "ABFailureTask",
                                        "EndTask"}),
              names);
    ACE_Module<ACE_MT_SYNCH>* failure = stream.find(ACE_TEXT("ABFailureTask"));
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ(1u, failure->writer()->thr_count()) << "already running";
  }
  // Checked after the scope, because the stream's destructor is what closes the tasks that had
  // started.
  EXPECT_TRUE(log.contains("BasicTask::close() [for task ABFailureTask] - HANGUP sent."));
  EXPECT_TRUE(log.contains("BasicTask::close() [for task EndTask] - HANGUP sent."));
}

TEST_F(ABStreamTest, WaitReturnsOnceTheStreamIsClosed) {
  ABStream stream(*config);
  ASSERT_EQ(0, stream.open(nullptr, nullptr, nullptr));
  std::atomic<bool> waiting{false};
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    waiting = true;
    EXPECT_EQ(0, stream.wait());
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
  // A block through all eight modules comes after the wait has begun, and must not end it.
  std::atomic<int> released{0};
  // The block is already scheduled, so the tasks pass it along and its release marks the end of
  // its way.
  ASSERT_NE(-1, stream.put(new CountedBlock(released, dirs.processing / "x.ab", AB_SCHEDULED)));
  ASSERT_TRUE(waitFor([&] { return released.load() == 1; }));
  EXPECT_FALSE(done.load());
  // Closing is what lets wait() return; the join then makes sure that done has been set before it
  // is read.
  EXPECT_EQ(0, stream.close());
  waiter.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
