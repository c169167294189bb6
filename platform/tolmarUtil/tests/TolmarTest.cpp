/*
 * Checks splitting, pausing, the disk space query and the exception type. The pause tests measure
 * elapsed time or watch a flag set by a second thread, so their limits leave room for scheduling
 * delays. The disk space test compares against the output of an external stat command and needs
 * one that accepts GNU options.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Tolmar.h"
#include "TolmarEx.h"

namespace {

TEST(TolmarSplit, KeepsOrderDropsEmptyPieces) {
  struct Case {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"fileid##3", "##", {"fileid", "3"}},
      {"a#b##c", "##", {"a#b", "c"}},
      {"12:30:15", ":", {"12", "30", "15"}},
      {"2024-05-06T07:08:09.123456", "T", {"2024-05-06", "07:08:09.123456"}},
      {"2024-05-06", "-", {"2024", "05", "06"}},
      {"/b/in/.usr/f.fits.OK", ".", {"/b/in/", "usr/f", "fits", "OK"}},
      // Runs of blanks and blanks at either end give no empty words.
      {"  RAWFILE   /data/a.fits  CAT ", " ", {"RAWFILE", "/data/a.fits", "CAT"}},
      // A trailing line end adds no empty line.
      {"l1 a b c\nl2 d e f\n", "\n", {"l1 a b c", "l2 d e f"}},
      {"", " ", {}},
      {"   ", " ", {}},
      {"noseparator", ":", {"noseparator"}},
      {"whole", "", {"whole"}},
  };
  for (const Case& c : cases) {
    // The entry put in beforehand shows that split appends to the vector, and the returned number
    // must not include it.
    std::vector<std::string> out{"before"};
    const int n = Tolmar::split(c.text, c.separator, out);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, out) << "text [" << c.text << "] separator [" << c.separator << "]";
    EXPECT_EQ(static_cast<int>(c.pieces.size()), n);
  }
}

// The steady clock is not affected by changes to the system time during the measurement.
double secondsOf(float pause) {
  const auto start = std::chrono::steady_clock::now();
  Tolmar::sleep(pause);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(TolmarSleep, FractionsAndZero) {
  const double slept = secondsOf(0.2f);
  // The lower limit sits 5 ms under the requested 0.2 s to tolerate rounding; the upper one only
  // rules out a grossly long pause.
  EXPECT_GE(slept, 0.195);
  EXPECT_LT(slept, 1.0);
  EXPECT_LT(secondsOf(0.0f), 0.05);
  EXPECT_LT(secondsOf(-3.0f), 0.05);
}

// The handler has no work to do but must be installed, because the default action of SIGUSR1 ends
// the process.
extern "C" void ignoreSignal(int) {}

TEST(TolmarSleep, SignalDoesNotCutThePauseShort) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;
  ASSERT_EQ(0, ::sigaction(SIGUSR1, &action, nullptr));
  const pthread_t sleeper = ::pthread_self();
  // The signal arrives about 50 ms into a 300 ms pause. A sleep that gave up on interruption would
  // return near 0.05 s and miss the 0.29 limit.
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(sleeper, SIGUSR1);
  });
  const double slept = secondsOf(0.3f);
  interrupter.join();
  EXPECT_GE(slept, 0.29);
}

TEST(TolmarSleep, LongPauseIsHonoured) {
  // The agents' main thread pauses 150000000 s; the pause must not wrap or end early.
  static std::atomic<bool> woke{false};
  std::thread sleeper([] {
    Tolmar::sleep(150000000.0f);
    woke = true;
  });
  // The pause lasts more than four years, so the thread cannot be joined. The flag is static
  // because the thread outlives this function.
  sleeper.detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(woke);
}

TEST(TolmarFilesystem, AvailableSpaceMatchesStat) {
  float total = -1;
  float available = -1;
  ASSERT_EQ(0, Tolmar::getFilesystemInfo("/tmp", &total, &available));

  // Oracle: GNU stat's view of the same file system.
  FILE* pipe = ::popen("stat -f -c '%a %b %S' /tmp", "r");
  ASSERT_NE(pipe, nullptr);
  double freeBlocks = 0, blocks = 0, blockSize = 0;
  // The three numbers are blocks available to ordinary users, total blocks and the fundamental
  // block size, matching f_bavail, f_blocks and f_frsize.
  ASSERT_EQ(3, std::fscanf(pipe, "%lf %lf %lf", &freeBlocks, &blocks, &blockSize));
  ::pclose(pipe);
  const double mb = 1024.0 * 1024.0;
  EXPECT_NEAR(freeBlocks * blockSize / mb, available, 64.0);  // other writers may move it a little
  EXPECT_NEAR(blocks * blockSize / mb, total, 1.0);

  float untouched = 42;
  // The failing call must leave its output alone, and both calls with nullptr show that the size
  // is optional.
  EXPECT_EQ(-1, Tolmar::getFilesystemInfo("/no/such/dir", nullptr, &untouched));
  EXPECT_EQ(42, untouched);
  EXPECT_EQ(0, Tolmar::getFilesystemInfo("/tmp", nullptr, &available));
}

TEST(TolmarExTest, CarriesItsMessageAndIsCaughtFirst) {
  std::string caught;
  try {
    throw TolmarEx("RepQMonTask::srvBusiness(): failure");
  } catch (const TolmarEx& ex) {
    caught = ex.msg_;
  } catch (const std::exception&) {
    caught = "std";
  }
  // TolmarEx derives from std::exception, so with the two handlers swapped the general one would
  // win and yield "std".
  EXPECT_EQ("RepQMonTask::srvBusiness(): failure", caught);
}

}  // namespace
