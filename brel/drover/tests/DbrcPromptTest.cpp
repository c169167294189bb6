// The login prompt through a real pseudo-terminal, with stty as the witness of the
// terminal's echo setting.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

// Runs the helper on a pseudo-terminal of its own, with the master side as keyboard and screen.
// Everything read collects in output_, and searches cover all of it, so text seen once stays
// found.
class PromptSession {
 public:
  PromptSession() {
    setenv("HOME", home_.path().c_str(), 1);  // no credentials file: the prompt runs
    // The child gets the terminal as its controlling terminal and standard streams, which is what
    // lets a typed control character become a signal. It inherits the HOME set above.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(PROMPT_HELPER, PROMPT_HELPER, "SRV", "brel", static_cast<char*>(nullptr));
      // If execl fails, the child must not run on into the tests; wait() then gives 127.
      _exit(127);
    }
    slave_ = ptsname(master_);
  }
  ~PromptSession() {
    // Once reaped, the process id may belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads the terminal's output until it holds text (bounded).
  bool readUntil(const std::string& text) {
    // With a silent terminal, 100 rounds of 100 ms give up after about ten seconds.
    for (int i = 0; i < 100 && output_.find(text) == std::string::npos; ++i) {
      if (!readSome(100)) break;
    }
    return output_.find(text) != std::string::npos;
  }

  bool readSome(int timeoutMs) {
    struct pollfd p = {master_, POLLIN, 0};
    // A timeout is not an end: it returns true so that callers keep trying. False means that read
    // gave nothing or failed, as after a hang-up.
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[512];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  void type(const std::string& text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), (ssize_t)text.size());
  }

  // The terminal's echo flag as stty reports it.
  bool echoOn() {
    std::string out;
    testsupport::runProgram({"/bin/stty", "-a", "-F", slave_}, "", &out);
    std::istringstream words(out);
    std::string word;
    // Whole words are compared, so that settings such as echoe and echok are not taken for echo.
    while (words >> word) {
      if (word == "echo" || word == "echo;") return true;
      if (word == "-echo" || word == "-echo;") return false;
    }
    ADD_FAILURE() << "stty said: " << out;
    return false;
  }

  // Bounded by time, not by reads: once the terminal hangs up, reads return at once
  // while the child may still be exiting.
  int wait() {
    // Gives the child's exit status, -1 when a signal ended it, -2 when the deadline passed.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // Output is drained while waiting, since a child blocked on a full terminal would not exit.
      if (!readSome(10)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // The helper's last line may still be in the terminal after its exit. An interrupted
        // helper prints none, and the hang-up ends the loop.
        while (readSome(10) && output_.find("result=") == std::string::npos) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -2;
  }

  const std::string& output() const { return output_; }

 private:
  testsupport::TempDir home_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string slave_;
  std::string output_;
};

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Advancing by one also counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DbrcPrompt, EchoIsOffWhileThePasswordIsRead) {
  PromptSession session;
  ASSERT_TRUE(session.readUntil("Enter information for database brel on server SRV"))
      << session.output();
  ASSERT_TRUE(session.readUntil("Username: ")) << session.output();
  EXPECT_TRUE(session.echoOn());
  session.type("alice\n");
  ASSERT_TRUE(session.readUntil("Password: ")) << session.output();
  // The prompt text appears before echo is switched off, and that switch discards unread input, so
  // typing has to wait for it.
  EXPECT_TRUE(testsupport::waitFor([&] { return !session.echoOn(); })) << "echo stayed on";
  session.type("s3cret\n");
  EXPECT_EQ(session.wait(), 0) << session.output();
  EXPECT_NE(session.output().find("result=0 user=alice password=s3cret"), std::string::npos)
      << session.output();
  // Only the helper's own line shows the password: it was never echoed.
  EXPECT_EQ(occurrences(session.output(), "s3cret"), 1u) << session.output();
  // master_ keeps the terminal open after the child's exit, so its final setting can still be
  // read.
  EXPECT_TRUE(session.echoOn());
}

TEST(DbrcPrompt, AnInterruptAtThePasswordPromptRestoresEchoAndExitsZero) {
  PromptSession session;
  ASSERT_TRUE(session.readUntil("Username: ")) << session.output();
  session.type("alice\n");
  ASSERT_TRUE(session.readUntil("Password: ")) << session.output();
  ASSERT_TRUE(testsupport::waitFor([&] { return !session.echoOn(); }));
  // The terminal turns this character, Ctrl-C, into SIGINT. Status 0 comes from the handler's
  // _exit, and dbrc_get never returns to print a result.
  session.type("\x03");
  EXPECT_EQ(session.wait(), 0) << session.output();
  EXPECT_EQ(session.output().find("result="), std::string::npos) << session.output();
  EXPECT_TRUE(session.echoOn());
}

}  // namespace

namespace {

TEST(DbrcPrompt, AnswersKeepTheirFirst255Characters) {
  PromptSession session;
  ASSERT_TRUE(session.readUntil("Username: ")) << session.output();
  // Of 300 characters 255 are kept; the other 45 must not leak into the password.
  session.type(std::string(300, 'u') + "\n");
  ASSERT_TRUE(session.readUntil("Password: ")) << session.output();
  ASSERT_TRUE(testsupport::waitFor([&] { return !session.echoOn(); }));
  session.type(std::string(255, 'p') + "tail\n");
  EXPECT_EQ(session.wait(), 0) << session.output();
  // " msg=" right behind the last p shows that "tail" was cut off.
  EXPECT_NE(session.output().find("user=" + std::string(255, 'u') +
                                  " password=" + std::string(255, 'p') + " msg="),
            std::string::npos)
      << session.output();
}

}  // namespace
