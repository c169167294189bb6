/*
 * Runs real commands through /bin/sh and compares the status, the two output texts and the killed
 * process id with what the command was written to produce. The fixture routes error messages into
 * one shared string, cleared before each test, so a test can also check what was reported. Two
 * tests interrupt the wait with SIGALRM, whose handler is process-wide and is put back afterwards.
 * The last one runs two time-limited commands in parallel threads, without an alarm.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

#include "ShellCommand.h"
#include "merrowMessages.h"

namespace {

// Keeps the latest message, as the handler overwrites it on every call.
std::string reported;
void catchError(const char* text) { reported = text; }

class ShellCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    set_error_handler(&catchError);
  }
  void TearDown() override { set_error_handler(nullptr); }
};

struct Case {
  const char* name;
  std::string command;
  int status;
  std::string out;
  std::string err;
};

TEST_F(ShellCommandTest, StatusAndSeparatedOutput) {
  // 1 << 20 is 1048576, the byte count given to head below; tr turns the zero bytes into 'a' so
  // that the output can be compared as a C string.
  const std::string mega(1 << 20, 'a');
  const Case cases[] = {
      {"exit code", "exit 3", 3, "", ""},
      {"echo", "echo a", 0, "a\n", ""},
      {"both streams", "echo out; echo err >&2; exit 1", 1, "out\n", "err\n"},
      // More than any pipe buffer, on both pipes at once.
      {"one megabyte each",
       "head -c 1048576 /dev/zero | tr '\\0' a; "
       "head -c 1048576 /dev/zero | tr '\\0' a >&2",
       0, mega, mega},
      {"killed by SIGKILL", "kill -9 $$", 128 + SIGKILL, "", ""},
      {"killed by SIGTERM", "echo before; kill -TERM $$; echo after", 128 + SIGTERM, "before\n",
       ""},
  };
  for (const Case& c : cases) {
    ShellCommand cmd(c.command.c_str());
    EXPECT_EQ(c.status, cmd.status()) << c.name;
    ASSERT_NE(nullptr, cmd.stdOut()) << c.name;
    ASSERT_NE(nullptr, cmd.stdErr()) << c.name;
    // Compared inside EXPECT_TRUE so that a failure prints the length instead of a megabyte of
    // text.
    EXPECT_TRUE(c.out == cmd.stdOut())
        << c.name << ": stdout of " << std::string(cmd.stdOut()).size();
    EXPECT_TRUE(c.err == cmd.stdErr())
        << c.name << ": stderr of " << std::string(cmd.stdErr()).size();
    EXPECT_EQ(0, cmd.killedPid()) << c.name;
  }
}

TEST_F(ShellCommandTest, MissingCommandExits127AndReportsItsErrorText) {
  ShellCommand cmd("/nonexistent/dir/command");
  EXPECT_EQ(127, cmd.status());
  ASSERT_NE(nullptr, cmd.stdErr());
  EXPECT_NE(std::string::npos, std::string(cmd.stdErr()).find("not found"));
  // The handler must receive the command's standard error text whole and unchanged.
  EXPECT_EQ(std::string(cmd.stdErr()), reported);
}

TEST_F(ShellCommandTest, SuccessReportsNothing) {
  ShellCommand cmd("echo warning >&2");
  EXPECT_EQ(0, cmd.status());
  EXPECT_STREQ("warning\n", cmd.stdErr());
  EXPECT_TRUE(reported.empty());
}

// Does nothing, but must be installed: the default action of SIGALRM ends the process, and an
// ignored signal would not interrupt the wait.
void onAlarm(int) {}

TEST_F(ShellCommandTest, AlarmEndsAnInterruptibleWaitAndKillsTheCommand) {
  struct sigaction action = {};
  action.sa_handler = &onAlarm;  // no SA_RESTART: the alarm interrupts the wait
  struct sigaction previous;
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &previous));
  const auto start = std::chrono::steady_clock::now();
  // Armed after the handler is in place, and cancelled before the old disposition returns, so that
  // a late alarm cannot end the test process.
  alarm(1);
  // exec replaces the shell with sleep, so the process id that gets killed is that of the sleep
  // itself.
  ShellCommand cmd("exec sleep 30", ShellCommand::WAIT_INTERRUPTIBLE);
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Lies between the alarm at 1 second and the command's own 30 seconds, so it shows that the wait
  // was cut short.
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(MERROW_ERROR_STATUS, cmd.status());
  EXPECT_NE(0, cmd.killedPid());
  EXPECT_EQ(nullptr, cmd.stdOut());
  EXPECT_NE(std::string::npos, reported.find("error waiting for process"));
  EXPECT_NE(0, kill(cmd.killedPid(), 0));  // reaped, not a zombie
}

TEST_F(ShellCommandTest, RestartModeSurvivesAnAlarm) {
  struct sigaction action = {};
  action.sa_handler = &onAlarm;
  struct sigaction previous;
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &previous));
  // One alarm after 200000 microseconds, 0.2 seconds, with no repeat: it lands inside the 0.6
  // second sleep.
  ualarm(200000, 0);
  ShellCommand cmd("sleep 0.6; echo done");
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(0, cmd.status());
  EXPECT_STREQ("done\n", cmd.stdOut());
}

// Atomic because both threads are given the callback that increments it.
std::atomic<int> timeouts{0};
void countTimeout() { ++timeouts; }

// Each thread keeps its own limit: the short one is killed, the long one finishes,
// and a command that closed its output is killed all the same.
TEST_F(ShellCommandTest, PerThreadTimeLimitsKillOnlyTheirOwnCommand) {
  timeouts = 0;
  int shortStatus = 0, longStatus = -1;
  // Both flags start at the opposite of the expected value, so one that is never assigned fails
  // the test.
  bool shortTimedOut = false, longTimedOut = true;
  std::string longOut;
  const auto start = std::chrono::steady_clock::now();
  std::thread shortOne([&] {
    ShellCommand cmd("sleep 30 >/dev/null 2>&1; echo never", 0.5, &countTimeout);
    shortStatus = cmd.status();
    shortTimedOut = cmd.timedOut();
  });
  std::thread longOne([&] {
    ShellCommand cmd("sleep 1; echo done", 20.0, &countTimeout);
    longStatus = cmd.status();
    longTimedOut = cmd.timedOut();
    // The text is null after a failed wait, and a std::string must not be built from null.
    longOut = cmd.stdOut() ? cmd.stdOut() : "";
  });
  shortOne.join();
  longOne.join();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  EXPECT_TRUE(shortTimedOut);
  EXPECT_EQ(MERROW_ERROR_STATUS, shortStatus);
  EXPECT_FALSE(longTimedOut);
  EXPECT_EQ(0, longStatus);
  EXPECT_EQ("done\n", longOut);
  EXPECT_EQ(1, timeouts.load());
}

}  // namespace
