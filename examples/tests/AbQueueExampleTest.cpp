/*
 * Runs the queue example as a child process and accounts for each line it prints, then calls
 * consumer() directly for the two endings the full run does not reach: a timeout and a closed
 * queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ExampleRun.h"
#include "TempDir.h"
#include "QueueThreads.h"

namespace {

long countLines(const std::vector<std::string>& lines, const std::string& text) {
  return std::count(lines.begin(), lines.end(), text);
}

TEST(AbQueueExample, CarriesEveryBlockAndEndsAtTheEmptyOne) {
  testsupport::TempDir work;
  const ExampleResult run = runExample(AB_QUEUE_EXAMPLE, {}, work.path());
  ASSERT_TRUE(run.exited);
  // Status 1 is the normal end: the consumer exits the process at the empty block.
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.err);

  const std::vector<std::string> lines = splitLines(run.out);
  EXPECT_EQ(1, countLines(lines, "producer"));
  EXPECT_EQ(1, countLines(lines, "consumer"));
  // Each payload is made once and destroyed once, the empty end marker included.
  for (const char* text :
       {"AssociationBlock constructor", "MessageBlock constructor", "Name = TheName",
        "Instrume = TheInstrume", "MessageBlock destructor", "AssociationBlock destructor"}) {
    EXPECT_EQ(1000, countLines(lines, text)) << text;
  }
  // 1000 blocks with six lines each, plus one line from each thread.
  EXPECT_EQ(6002u, lines.size());
  // The process ends right after the last block is released.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("MessageBlock destructor", lines[lines.size() - 2]);
  EXPECT_EQ("AssociationBlock destructor", lines.back());
}

TEST(AbQueueExampleDeathTest, ConsumerGivesUpOnAnEmptyQueue) {
  ExampleQueue queue(16384, 16384);
  // Takes the consumer's full wait of 4 s.
  EXPECT_EXIT(consumer(&queue), ::testing::ExitedWithCode(1),
              "\\([0-9]+\\) timed out waiting for message: ");
}

TEST(AbQueueExample, ConsumerReturnsQuietlyWhenTheQueueIsClosed) {
  ExampleQueue queue(16384, 16384);
  // A deactivated queue makes the dequeue fail at once with an errno other than EWOULDBLOCK, so
  // consumer() returns 0.
  queue.deactivate();
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, consumer(&queue));
  EXPECT_EQ("consumer\n", testing::internal::GetCapturedStdout());
}

}  // namespace
