// The capture of ACE log lines while other threads log.
#include "LogCapture.h"

#include <ace/Log_Msg.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WaitFor.h"

namespace {

// A capture that begins or ends while a thread logs must neither deadlock nor lose
// that capture's own lines. A deadlock shows as the test's time-out.
TEST(LogCaptureTest, CapturesBeginAndEndWhileAThreadLogs) {
  const testsupport::LogCapture quiet;  // keeps the background lines off the screen
  std::atomic<bool> stop{false};
  std::atomic<long> logged{0};
  std::thread logger([&] {
    while (!stop) {
      ACE_DEBUG((LM_DEBUG, ACE_TEXT("background line\n")));
      ++logged;
    }
  });
  ASSERT_TRUE(testsupport::waitFor([&] { return logged.load() > 0; }));
  for (int i = 0; i < 3000; ++i) {
    testsupport::LogCapture outer;
    testsupport::LogCapture inner;
    ACE_DEBUG((LM_DEBUG, ACE_TEXT("own line %d\n"), i));
    ASSERT_TRUE(inner.has("own line " + std::to_string(i) + "\n"));
    ASSERT_FALSE(outer.has("own line"));
    ASSERT_FALSE(quiet.has("own line"));
  }
  stop = true;
  logger.join();
}

}  // namespace
