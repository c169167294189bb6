/*
 * Drives a queue-based task through its public calls and checks what it forwards, logs and
 * releases. In the threaded tests put() queues messages, the service threads hand accepted ones to
 * the probe's work step as a list, and a collector set with next() receives what goes on. The
 * collector is opened before the task that feeds it and closed after it, so a forwarded message
 * has somewhere to go. The tests meet the threads through atomics, waitFor() and log text. The put
 * and get test opens no threads and works on the queue directly.
 */
#include "BasicTask.h"

#include <ace/OS_NS_sys_time.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "ProbeTasks.h"
#include "TarvexTestSupport.h"

using namespace testsupport;

namespace {

// Must differ from 2 and 3, the priorities the first test gives to the added and the
// passed-through message, or its accept rule could not tell them apart.
const unsigned long ACCEPTED = 7;

// The members outlive the tasks declared in a test body, whose threads can still log or report
// until they are closed.
class BasicTaskTest : public ::testing::Test {
 protected:
  // Counts threads that ended on an error. The death test is a plain TEST without this member,
  // because there the default reaction is the subject.
  FailureRecorder failures;
  LogCapture log;
};

TEST_F(BasicTaskTest, WithoutPeriodProcessRunsOncePerMessageAndForwardsInOrder) {
  CollectorTask sink;
  ProbeTask task(1, ACE_Time_Value::zero);
  task.accept = [](const ACE_Message_Block* m) { return m->msg_priority() == ACCEPTED; };
  std::atomic<int> released{0};
  // The step may add messages; everything left in the list goes on, in order.
  task.work = [&](BasicTask::MessageList& list) {
    // The check for an empty list matters: the passed-through message also leads to a call, with
    // an empty list, and adding there would give the sink four messages instead of three.
    if (!list.empty()) list.push_back(new TrackedMessage(released, 2));
    return 0;
  };
  task.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());

  ASSERT_EQ(1, task.put(new TrackedMessage(released, ACCEPTED)));
  // Two arrivals come from one put: the accepted message and the one the step added. Waiting for
  // both before the next put fixes the order of kept[] below.
  ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
  ASSERT_EQ(1, task.put(new TrackedMessage(released, 3)));  // only passed through
  ASSERT_TRUE(waitFor([&] { return sink.count() == 3; }));
  // A task with a period wakes three times meanwhile; this one must not wake at all.
  ProbeTask clock(1, ACE_Time_Value(0, 100000), false, "Clock");
  ASSERT_EQ(0, clock.open());
  // The period is 100000 microseconds, or 0.1 s, so three timeouts give the task without a period
  // about 0.3 s in which a stray wake-up would show.
  ASSERT_TRUE(waitFor([&] { return clock.sizes().size() >= 3; }));
  EXPECT_EQ(0, clock.close(1));

  // Sizes are those on entry to the step: 1 for the accepted message, before the step adds its
  // own, and 0 for priority 3, which is not put in the list.
  EXPECT_EQ((std::vector<size_t>{1, 0}), task.sizes());  // no wake-up without a message
  const std::vector<ACE_Message_Block*> kept = sink.kept();
  EXPECT_EQ(ACCEPTED, kept[0]->msg_priority());
  EXPECT_EQ(2u, kept[1]->msg_priority());
  EXPECT_EQ(3u, kept[2]->msg_priority());
  EXPECT_TRUE(
      log.contains("BasicTask::svc() [for task ProbeTask] - forwarding message to next task."));
  EXPECT_TRUE(
      log.contains("BasicTask::getNextTimeout() [for task ProbeTask] - no timeout required."));
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(0, failures.count());
}

TEST_F(BasicTaskTest, WithPeriodProcessRunsOnTimeouts) {
  ProbeTask task(1, ACE_Time_Value(0, 100000));
  ASSERT_EQ(0, task.open());
  EXPECT_TRUE(waitFor([&] { return task.sizes().size() >= 3; }));
  EXPECT_EQ(0, task.close(1));
  // Read after close(1) has waited for the thread, so it can no longer grow. More timeouts may
  // have passed by then, hence at least three and not exactly three.
  const std::vector<size_t> sizes = task.sizes();
  EXPECT_GE(sizes.size(), 3u);
  for (const size_t size : sizes) EXPECT_EQ(0u, size);
  EXPECT_TRUE(log.contains(
      "BasicTask::svc() [for task ProbeTask] - timeout whilst waiting on message queue."));
  EXPECT_TRUE(log.contains("BasicTask::getNextTimeout() [for task ProbeTask] - timeout at "));
}

TEST_F(BasicTaskTest, OneHangupEndsFourThreadsAfterQueuedMessages) {
  CollectorTask sink;
  ProbeTask task(4, ACE_Time_Value::zero, false, "Quad");
  // Each thread holds its message until the hang-up is queued behind the other two.
  std::atomic<bool> hangupQueued{false};
  // Four threads hold one message each, so two of the six are still queued when the hang-up
  // arrives behind them.
  task.work = [&](BasicTask::MessageList&) {
    waitFor([&] { return hangupQueued.load(); });
    return 0;
  };
  task.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());
  EXPECT_EQ(4u, task.thr_count());
  std::atomic<int> released{0};
  for (int i = 0; i < 6; ++i) task.put(new TrackedMessage(released));
  // A second thread has to raise the flag: close(1) blocks until the service threads exit, and
  // these wait for the flag, so raising it after close() would come too late.
  std::thread opener([&] {
    waitFor([&] { return log.contains("[for task Quad] - HANGUP sent."); });
    hangupQueued = true;
  });

  EXPECT_EQ(0, task.close(1));
  opener.join();
  EXPECT_EQ(0u, task.thr_count());
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(6u, sink.count());  // queued ahead of the hang-up, so all handled
  // One close(1) gives four lines, one per thread, so the single hang-up has to reach each of
  // them.
  EXPECT_EQ(4, log.count("BasicTask::svc() [for task Quad] - HANGUP received."));
  EXPECT_TRUE(log.contains(
      "BasicTask::close() [for task Quad] - HANGUP sent.Waiting for threads to exit."));
  EXPECT_EQ(0, failures.count());
}

TEST_F(BasicTaskTest, AHangupAheadEndsTheThreadsAfterTheMessagesInHand) {
  CollectorTask sink;
  ProbeTask task(2, ACE_Time_Value::zero, false, "Stopping");
  std::atomic<int> inHand{0};
  std::atomic<bool> hangupQueued{false};
  task.work = [&](BasicTask::MessageList& list) {
    if (!list.empty()) ++inHand;
    waitFor([&] { return hangupQueued.load(); });
    return 0;
  };
  task.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());
  std::atomic<int> released{0};
  for (int i = 0; i < 5; ++i) task.put(new TrackedMessage(released));
  // Both threads must hold a message before the hang-up goes in, or a thread could take the
  // hang-up first and fewer than two messages would reach the sink.
  ASSERT_TRUE(waitFor([&] { return inHand.load() == 2; }));
  task.hangUpAhead();
  std::thread opener([&] {
    waitFor([&] { return log.contains("[for task Stopping] - HANGUP sent."); });
    hangupQueued = true;
  });
  EXPECT_EQ(0, task.close(1));
  opener.join();
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(2u, sink.count()) << "the three waiting messages stay unprocessed";
  // Three messages never taken plus the hang-ups from hangUpAhead() and close(1) make five. The
  // hang-ups still count although both threads have received one.
  EXPECT_EQ(5u, task.msg_queue()->message_count()) << "behind the two hang-ups";
  EXPECT_EQ(2, log.count("BasicTask::svc() [for task Stopping] - HANGUP received."));
  EXPECT_EQ(0, failures.count());
}

TEST_F(BasicTaskTest, FailingProcessEndsOnlyThatThread) {
  CollectorTask sink;
  ProbeTask task(2, ACE_Time_Value::zero, false, "Pair");
  task.work = [](BasicTask::MessageList& list) {
    return (!list.empty() && list.front()->msg_priority() == 9) ? -1 : 0;
  };
  task.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());
  std::atomic<int> released{0};
  task.put(new TrackedMessage(released, 9));
  ASSERT_TRUE(waitFor([&] { return failures.count() == 1; }));
  // Read without waiting, so the list must be released before the failure is reported.
  EXPECT_EQ(1, released.load());  // the failing thread's list is released
  // Waiting for the count to fall from two to one makes sure that the surviving thread alone
  // handles the next two messages.
  ASSERT_TRUE(waitFor([&] { return task.thr_count() == 1; }));

  task.put(new TrackedMessage(released));
  task.put(new TrackedMessage(released));
  EXPECT_TRUE(waitFor([&] { return sink.count() == 2; }));
  EXPECT_TRUE(log.contains("ERROR [ "));
  EXPECT_TRUE(log.contains("BasicTask::svc() [for task Pair] - task-specific processing failed."));
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(1, failures.count());
}

TEST_F(BasicTaskTest, NoNextTaskEndsTheThreadAndReleasesTheMessage) {
  ProbeTask task(1, ACE_Time_Value::zero, false, "Alone");
  // The message stays out of the work list, yet the thread still tries to pass it on, and without
  // next() that attempt fails.
  task.accept = [](const ACE_Message_Block*) { return false; };
  ASSERT_EQ(0, task.open());
  std::atomic<int> released{0};
  task.put(new TrackedMessage(released));
  ASSERT_TRUE(waitFor([&] { return failures.count() == 1; }));
  EXPECT_EQ(1, released.load());
  EXPECT_TRUE(
      log.contains("BasicTask::svc() [for task Alone] - unable to forward message to next task."));
  EXPECT_EQ(0, task.close(1));
}

TEST_F(BasicTaskTest, PutAndGetOrder) {
  std::atomic<int> released{0};
  for (const bool prioritise : {false, true}) {
    // The task is never opened, so no service thread competes with get() for the messages.
    ProbeTask task(1, ACE_Time_Value::zero, prioritise);
    // With 1, 5, 3 the two modes give different results: arrival order is 1, 5, 3 and priority
    // order 5, 3, 1.
    for (const unsigned long priority : {1ul, 5ul, 3ul})
      task.put(new TrackedMessage(released, priority));
    std::vector<unsigned long> order;
    ACE_Message_Block* message = nullptr;
    for (int i = 0; i < 3; ++i) {
      // The limit is a point in time, not a duration. The current time means no waiting, which is
      // enough because the messages are already queued.
      ACE_Time_Value now = ACE_OS::gettimeofday();
      ASSERT_NE(-1, task.get(message, &now));
      order.push_back(message->msg_priority());
      message->release();
    }
    EXPECT_EQ(
        prioritise ? (std::vector<unsigned long>{5, 3, 1}) : (std::vector<unsigned long>{1, 5, 3}),
        order);

    // The queue is now empty, so get() waits until 20000 microseconds, or 20 ms, from now and then
    // gives up.
    ACE_Time_Value soon = ACE_OS::gettimeofday() + ACE_Time_Value(0, 20000);
    EXPECT_EQ(-1, task.get(message, &soon));
    EXPECT_TRUE(errno == EWOULDBLOCK || errno == EAGAIN);
  }
  EXPECT_TRUE(log.contains(
      "BasicTask::put() [for task ProbeTask] - adding message to queue [prioritisation mode, "
      "message priority 5]."));
  EXPECT_TRUE(log.contains(
      "BasicTask::get() [for task ProbeTask] - message retrieved [prioritisation mode, message "
      "priority 5]."));
  EXPECT_TRUE(log.contains(
      "BasicTask::put() [for task ProbeTask] - adding message to queue [strict FIFO mode]."));
  EXPECT_TRUE(log.contains(
      "BasicTask::get() [for task ProbeTask] - no message retrieved [strict FIFO mode]."));
  EXPECT_TRUE(log.contains(
      "BasicTask::get() [for task ProbeTask] - no message retrieved [prioritisation mode]."));
}

TEST_F(BasicTaskTest, CloseWithoutHangupFlagOnlyLogs) {
  ProbeTask task(1, ACE_Time_Value::zero, false, "Idle");
  // ACE calls close() with flags 0 when a service thread leaves, so this form must neither send a
  // hang-up nor wait for threads.
  EXPECT_EQ(0, task.close(0));
  EXPECT_EQ(1, log.count("Idle"));
  EXPECT_TRUE(log.contains("BasicTask::close() [for task Idle] - task closing."));
  EXPECT_STREQ("Idle", task.getTaskName());
}

TEST(BasicTaskDeathTest, DeadThreadEndsTheProgramByDefault) {
  // This style runs the test program afresh for the child instead of carrying on from a bare fork,
  // which matters because the statement starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sleep keeps the child alive until the failing thread ends it. If nothing does, the
  // statement runs to its end and the test fails.
  EXPECT_EXIT(
      {
        ProbeTask task(1, ACE_Time_Value::zero, false, "Doomed");
        task.work = [](BasicTask::MessageList& list) { return list.empty() ? 0 : -1; };
        task.open();
        task.put(new ACE_Message_Block());
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      ::testing::ExitedWithCode(255),
      "FATAL .*BasicTask::svc\\(\\) \\[for task Doomed\\] - service thread ended on an error; "
      "ending the program");
}

}  // namespace
