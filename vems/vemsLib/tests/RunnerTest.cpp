// The command runner of the transport: error texts, the per-thread time limit.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "VemsFixture.h"
#include "vemsShellCommand.h"

namespace {

class VemsRunnerTest : public vemstest::VemsFixture {};

TEST_F(VemsRunnerTest, ErrorTextFailsTheCommandEvenWithExitZero) {
  RCPW& task = start(2);
  // Error text alone makes the result 1, although the shell exits with 0.
  EXPECT_EQ(1, task.runCommand("echo oops >&2; exit 0"));
  EXPECT_TRUE(logHas("[ERROR] error executing command: echo oops >&2; exit 0: oops")) << log();
  EXPECT_TRUE(logHas("self: exec echo oops"));
  // A failing exit code is reported as 1 too, not as the 4 the command returned.
  EXPECT_EQ(1, task.runCommand("exit 4"));
  EXPECT_EQ(0, task.runCommand("echo fine"));
  EXPECT_EQ(0, task.runCommand("printf '\\n' >&2"));  // one character of error text
  const std::string big(1000, 'e');
  // The 1000 letters must be cut to exactly 600: the searched text has the colon directly before
  // them and the line end directly after.
  EXPECT_EQ(1, task.runCommand(("echo " + big + " >&2").c_str()));
  EXPECT_TRUE(logHas(": " + std::string(600, 'e') + "\n")) << "cut to 600 characters";
}

TEST_F(VemsRunnerTest, TimeOutKillsTheCommand) {
  start(0);
  const auto begin = std::chrono::steady_clock::now();
  // Set before the command object exists, because its constructor already runs the command and
  // waits for it.
  RCPW::setTimeOut(1);
  vemsShellCommand command("sleep 30");
  RCPW::unsetTimeOut();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 10);
  EXPECT_NE(0, command.status());
  EXPECT_TRUE(logHas("Wait for termination of data transfer or post-command timed out")) << log();
  EXPECT_TRUE(logHas("error waiting for process"));
  EXPECT_TRUE(logHas("Killed process "));
}

TEST_F(VemsRunnerTest, ThreadsKeepTheirOwnLimits) {
  RCPW::setUsePthreads(true);
  start(0);
  // Both start with the value that would fail the test, so a thread that stores no result is
  // noticed.
  int shortStatus = 0, longStatus = -1;
  std::thread shortOne([&] {
    RCPW::setTimeOut(1);
    vemsShellCommand command("sleep 30");
    shortStatus = command.status();
    RCPW::unsetTimeOut();
  });
  std::thread longOne([&] {
    RCPW::setTimeOut(30);
    // Two seconds outlast the other thread's limit of one, so a limit shared by both threads would
    // kill this command as well.
    vemsShellCommand command("sleep 2; echo done");
    longStatus = command.status();
    RCPW::unsetTimeOut();
  });
  shortOne.join();
  longOne.join();
  // The setting is static and would otherwise carry over into later tests of the same process.
  RCPW::setUsePthreads(false);
  EXPECT_NE(0, shortStatus);
  EXPECT_EQ(0, longStatus);
}

}  // namespace
