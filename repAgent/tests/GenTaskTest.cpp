// The task framework: start-up retried under the task's lock, passes that fail are
// logged and paused, messages move between queues, the task's request table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "GenTask.h"
#include "LogCapture.h"
#include "RepAgent.h"
#include "TolmarEx.h"
#include "WaitFor.h"

namespace {

using testsupport::LogCapture;
using testsupport::waitFor;
using Clock = std::chrono::steady_clock;

// Seconds the agent pauses after a failure in these tests: long enough to measure, yet the log
// prints whole seconds, so the expected lines below say 0s.
const float SHORT_DELAY = 0.2f;

class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() : agent_("TEST_AGENT") { agent_.setExceptionDelay(SHORT_DELAY); }

  static ReplicationRequest request(const std::string& fileId, int version = 0,
                                    const std::string& disk = "") {
    ReplicationRequest r(fileId);
    r.fileVersion(version);
    r.diskId(disk);
    return r;
  }

  RepAgent agent_;
  MsgQueue output_;
  LogCapture log_;
};

// Start-up fails twice; srvBusiness notes whether it ever ran before start-up ended.
class FlakyStartTask : public GenTask {
 public:
  FlakyStartTask(RepAgent& agent, MsgQueue& out) : GenTask("FlakyTask", agent, out) {}
  // Each served thread runs this: srvLoop starts only after initLoop has returned, which is the
  // order the test checks.
  int svc() override {
    initLoop();
    srvLoop(0.05f);
    return 0;
  }
  void initBusiness() override {
    // Calls 1 and 2 throw and call 3 succeeds, so the start-up takes three attempts however many
    // threads wait for it.
    if (++attempts_ < 3) throw TolmarEx("not ready yet");
    started_ = true;
  }
  void srvBusiness() override {
    if (!started_) ranEarly_ = true;
    ++passes_;
  }
  std::atomic<int> attempts_{0};
  std::atomic<int> passes_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> ranEarly_{false};
};

TEST_F(FrameworkTest, StartUpIsRetriedOnceForAllThreadsWhichWaitMeanwhile) {
  FlakyStartTask task(agent_, output_);
  task.serve(3);
  // The six passes are a total over the three threads, not two from each.
  EXPECT_TRUE(waitFor([&] { return task.passes_ >= 6; }));
  task.stop();
  // Joining the threads first makes the counters and the log final before they are compared.
  task.wait();

  EXPECT_EQ(3, task.attempts_.load());
  EXPECT_FALSE(task.ranEarly_) << "a thread served before the start-up had succeeded";
  for (int n = 1; n <= 3; ++n) {
    const auto attempt = log_.matching("GenTask::initLoop(): FlakyTask/" + std::to_string(n));
    ASSERT_EQ(1u, attempt.size()) << "attempt " << n;
    EXPECT_NE(std::string::npos, attempt[0].find(" DEBUG [ "));
  }
  EXPECT_TRUE(log_.matching("GenTask::initLoop(): FlakyTask/4").empty());
  const auto failures = log_.matching("ERROR [ ");
  ASSERT_EQ(2u, failures.size());
  for (const std::string& line : failures) {
    EXPECT_NE(
        std::string::npos,
        line.find("] GenTask::svc(): FlakyTask/Exception thrown by application: not ready yet"))
        << line;
  }
  // One resume notice follows each of the two failures; no other INFO line is expected.
  EXPECT_EQ(2u, log_.matching("INFO  [ ").size());
  EXPECT_TRUE(log_.has("GenTask::svc(): -> Attempting to resume service in FlakyTask/0s ..."));
  EXPECT_EQ(1u, log_.matching("GenTask::initLoop(): Initialized task: FlakyTask").size());
  const auto already =
      log_.matching("GenTask::initLoop(): This task: FlakyTask has already been initialized");
  // One of the three threads does the start-up, leaving two to find it done.
  EXPECT_EQ(2u, already.size());
  // The last attempt is logged under the lock; the other threads pass only after it.
  const int lastAttempt = log_.indexOf("GenTask::initLoop(): FlakyTask/3");
  EXPECT_LT(lastAttempt, log_.indexOf("has already been initialized"));
  EXPECT_LT(lastAttempt, log_.indexOf("GenTask::srvLoop(): FlakyTask/1"));
}

// Throws the given exception on the first pass, stops on the second.
class FailingPassTask : public GenTask {
 public:
  FailingPassTask(RepAgent& agent, MsgQueue& out, std::function<void()> thrower)
      : GenTask("PassTask", agent, out), thrower_(std::move(thrower)) {}
  void srvBusiness() override {
    passStarts_.push_back(Clock::now());
    // The time is noted before the throw, so the size is 1 on the first pass only. The exception
    // skips stop(), which is why the loop comes round again; a thrower that returned would end the
    // loop after one pass.
    if (passStarts_.size() == 1) thrower_();
    stop();
  }
  std::function<void()> thrower_;
  std::vector<Clock::time_point> passStarts_;
};

TEST_F(FrameworkTest, AFailedPassIsLoggedWithItsTextAndPausedBeforeTheLoopPause) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string text;
  };
  // The int carries no text and the empty text would leave nothing after the colon, so both cases
  // expect a fixed replacement.
  const std::vector<Case> cases = {
      {"TolmarEx", [] { throw TolmarEx("x"); }, "x"},
      {"std::exception", [] { throw std::runtime_error("boom"); }, "boom"},
      {"int", [] { throw 42; }, "Exception of unknown type thrown by application!"},
      {"empty text", [] { throw TolmarEx(""); }, GenTask::EMPTY_EXCEPTION_TEXT},
  };
  const float loopSleep = 0.15f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    FailingPassTask task(agent_, output_, c.thrower);
    // Called directly, the loop runs in the test's own thread and returns after stop(), so
    // passStarts_ needs no lock.
    task.srvLoop(loopSleep);
    ASSERT_EQ(2u, task.passStarts_.size());
    const double gap =
        std::chrono::duration<double>(task.passStarts_[1] - task.passStarts_[0]).count();
    // The bound is 0.2 + 0.15 - 0.01 = 0.34 s, which neither pause reaches alone.
    EXPECT_GE(gap, SHORT_DELAY + loopSleep - 0.01) << "failure pause and loop pause both";
    const auto errors = log_.matching("ERROR [ ");
    ASSERT_EQ(1u, errors.size());
    const std::string expected =
        "] GenTask::srvLoop(): PassTask/Exception thrown by application: " + c.text;
    EXPECT_NE(std::string::npos, errors[0].find(expected)) << errors[0];
    // The position of the match plus its length equals the length of the line only if the line
    // ends with the text.
    EXPECT_EQ(expected.size() + errors[0].find(expected), errors[0].size())
        << "nothing after the text";
    EXPECT_TRUE(log_.has("INFO  [ "));
    EXPECT_TRUE(log_.has("GenTask::srvLoop(): -> Attempting to resume service in PassTask/0s ..."));
    // One line for each pass, the one that called stop() included.
    EXPECT_EQ(2u, log_.matching("GenTask::srvLoop(): Sleeping PassTask/0s ...").size());
  }
}

class StopAtOnceTask : public GenTask {
 public:
  StopAtOnceTask(RepAgent& agent, MsgQueue& out) : GenTask("Sleeper", agent, out) {}
  void srvBusiness() override { stop(); }
};

TEST_F(FrameworkTest, TheSleepingLinePrintsWholeSecondsAndPassesAreCounted) {
  StopAtOnceTask task(agent_, output_);
  // The fraction is not printed, so 2.4 shows as 2; the pass number starts at 1.
  task.srvLoop(2.4f);
  EXPECT_TRUE(log_.has("DEBUG [ "));
  EXPECT_TRUE(log_.has("GenTask::srvLoop(): Sleeper/1"));
  EXPECT_TRUE(log_.has("GenTask::srvLoop(): Sleeping Sleeper/2s ..."));
}

TEST_F(FrameworkTest, TheRequestTableKeepsTheFirstMessageOfAKeyAndOnlyForgetsEntries) {
  {
    // The inner block ends the task's life while log_ can still be read, so the destructor's own
    // line can be checked below.
    GenTask task("Holder", agent_, output_);
    // The key of this row is D_F_3: disk, file and version joined by underscores. Without disk and
    // version, the key of b is just A.
    ReplicationRequest a = request("F", 3, "D");
    ReplicationRequest b = request("A");
    RepReqMsg* first = task.newRepReq(a);
    RepReqMsg* second = task.newRepReq(a);
    RepReqMsg* other = task.newRepReq(b);
    EXPECT_TRUE(task.getRepReqMap().empty()) << "newRepReq does not enter the message";
    task.insertRepReq(*first).insertRepReq(*second).insertRepReq(*other);
    // The second insert found D_F_3 taken and left first in place.
    EXPECT_EQ(first, task.getRepReq("D_F_3"));
    EXPECT_EQ(nullptr, task.getRepReq("D/F/3"));

    std::vector<std::string> keys{"kept"};
    task.getRepReqKeys(keys);
    // Keys are added behind what the vector already holds, in key order: A comes before D_F_3
    // though it was entered last.
    EXPECT_EQ((std::vector<std::string>{"kept", "A", "D_F_3"}), keys);

    task.removeRepReqEntry("nothing");
    EXPECT_TRUE(log_.has("INFO  [ ] GenTask::removeRepReqEntry(): No entry found for Replication "
                         "Request: nothing "
                         "requested for removal") ||
                log_.has("GenTask::removeRepReqEntry(): No entry found for Replication Request: "
                         "nothing requested for "
                         "removal"));
    task.removeRepReqEntry("A");
    EXPECT_TRUE(
        log_.has("GenTask::removeRepReqEntry(): Removing information for Replication Request: A"));
    EXPECT_EQ(1u, task.getRepReqMap().size());
    other->release();  // the entry went, the message is still the caller's
    second->release();
    // Drops the lines so far, so the count after the block sees just the destructor's. The message
    // is released before the destructor runs, which may therefore use the key but not the message.
    log_.clear();
    // The destructor forgets what is still held, without releasing it.
    first->release();
  }
  EXPECT_EQ(1u, log_.matching("Removing information for Replication Request: D_F_3").size());
}

TEST_F(FrameworkTest, MessagesKeepTheirOrderAndARowCopyOfTheirOwn) {
  GenTask task("Mover", agent_, output_);
  ReplicationRequest r = request("F1", 2, "D");
  r.message("m");
  r.statusId(ReplicationRequest::Pending);
  RepReqMsg* one = task.newRepReq(r);
  // Altering the row after newRepReq must not reach the message, which carries its own copy.
  r.fileId("changed");
  EXPECT_EQ("F1", one->repReq().fileId());
  EXPECT_EQ("m", one->repReq().message());
  EXPECT_EQ(ReplicationRequest::Pending, one->repReq().statusId());
  EXPECT_EQ(RepReqMsg::NotReported, one->getReportStatus());
  EXPECT_EQ(0u, one->length());
  ReplicationRequest r2 = request("F2");
  RepReqMsg* two = task.newRepReq(r2);
  task.putInOutputQueue(*one);
  task.putInOutputQueue(*two);
  ASSERT_EQ(2u, output_.message_count());
  ACE_Message_Block* head = nullptr;
  // Without a timeout dequeue_head blocks on an empty queue, hence the count is asserted first.
  output_.dequeue_head(head);
  EXPECT_EQ(one, head);
  output_.dequeue_head(head);
  EXPECT_EQ(two, head);

  task.putBackInQueue(*one);
  task.putBackInQueue(*two);
  EXPECT_TRUE(task.msgInQueue());
  RepReqMsg* got = nullptr;
  ASSERT_TRUE(task.getFromQueue(got));
  EXPECT_EQ(one, got);
  ASSERT_TRUE(task.getFromQueue(got));
  EXPECT_EQ(two, got);
  EXPECT_FALSE(task.msgInQueue());
  one->release();
  two->release();
  task.stop();
  EXPECT_FALSE(task.getFromQueue(got)) << "a deactivated queue hands back nothing";
}

class IdleTask : public GenTask {
 public:
  IdleTask(RepAgent& agent, MsgQueue& out) : GenTask("Idle", agent, out) {}
  int svc() override {
    initLoop();
    srvLoop(0);
    return 0;
  }
  void srvBusiness() override {
    RepReqMsg* msg = nullptr;
    // Once stop() has deactivated the queue getFromQueue returns false, and then there is no
    // message to pass on.
    if (getFromQueue(msg)) putInOutputQueue(*msg);
  }
};

TEST_F(FrameworkTest, ServeStartsTheThreadsOnceAndZeroStartsNone) {
  IdleTask idle(agent_, output_);
  ReplicationRequest r = request("F");
  // Queued before any thread exists, so a thread wrongly started by serve(0) would have something
  // to move.
  idle.putBackInQueue(*idle.newRepReq(r));
  idle.serve(0);
  // Threads are counted when they are spawned: with none, nothing can take it later.
  EXPECT_EQ(0u, idle.thr_count());
  EXPECT_EQ(1u, idle.msgInputQueue().message_count()) << "nothing takes the message";

  idle.serve(2);
  // The first serve(2) starts threads although serve(0) came before; this repeat adds none, so the
  // count is 2 and not 4.
  idle.serve(2);
  EXPECT_EQ(2u, idle.thr_count());
  EXPECT_TRUE(waitFor([&] { return output_.message_count() > 0; }, std::chrono::seconds(5)));
  EXPECT_EQ(1u, output_.message_count());
  idle.stop();
  idle.wait();
  // No task reads output_, so the test takes the message out and releases it itself.
  ACE_Message_Block* block = nullptr;
  output_.dequeue_head(block);
  block->release();
}

}  // namespace
