// The night log: the repeat filter, forwarding to the system log, the 12:00 UTC
// change of a daemon's file.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "SyslogReceiver.h"
#include "VemsFixture.h"
#include "merrowMessages.h"

namespace {

// The tests log through the free functions log_message and error while a task made by start is
// alive, then search the text that log() returns. Marker strings are looked up whole, level tag
// and newline included, so a line with the wrong level or a cut end does not count as a hit.
class VemsLogTest : public vemstest::VemsFixture {
 protected:
  // Moves on one character after a hit, so overlapping hits count too: "aa" occurs twice in "aaa".
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(VemsLogTest, RepeatsCollapseIntoOneLineAndACount) {
  RCPW& task = start(0);
  ASSERT_EQ(0, task.status());
  // Ten equal lines leave one written and nine held back as a count. The count is written only
  // when a different line arrives, which is what "next" is for.
  for (int i = 0; i < 10; ++i) log_message("disk %s is full", "/data");
  // These three errors come between the repeats and "next" and must not end the run of information
  // lines: the count stays at 9.
  for (int i = 0; i < 3; ++i) error("can't open file: ", "/x", 0);
  log_message("next");
  const std::string text = log();
  EXPECT_EQ(1u, count(text, "[INFO] disk /data is full\n"));
  EXPECT_EQ(1u, count(text, "[ERROR] can't open file: /x\n"));
  const size_t repeat = text.find("[INFO] The previous message was repeated 9 times\n");
  ASSERT_NE(std::string::npos, repeat) << text;
  EXPECT_LT(repeat, text.find("[INFO] next"));
  // The task's last error text is the bare message, without level tag or newline, although the
  // repeats of it were not written.
  EXPECT_STREQ("can't open file: /x", task.getErrorMsg());
  // The error stream counts on its own: its repeat line comes with the next error.
  error("other", "", 0);
  EXPECT_NE(std::string::npos, log().find("The previous message was repeated 2 times"));
}

TEST_F(VemsLogTest, WithThreadsEveryLineIsWritten) {
  RCPW::setUsePthreads(true);
  // With threads on, the repeat filter must not swallow anything: four equal lines give four hits,
  // where the filter would leave one.
  start(0);
  for (int i = 0; i < 4; ++i) log_message("same");
  // The switch is static, so it outlives this task and has to be turned back for the tests that
  // follow in the same process.
  RCPW::setUsePthreads(false);
  EXPECT_EQ(4u, count(log(), "[INFO] same\n"));
}

TEST_F(VemsLogTest, ForwardedCopiesAreCutAtTheNewlineAnd160Characters) {
  testsupport::SyslogReceiver syslog(dir_.path());
  start(0);
  // Drains whatever the start of the task sent to the system log, so that the next call returns
  // just the four lines below.
  syslog.receive(std::chrono::milliseconds(50));
  log_message("first line\nsecond line");
  log_message("%s", std::string(200, 'x').c_str());
  log_message("[WARNING] low disk");
  error("bad\nthing", "", 0);
  const std::vector<std::string> got = syslog.receive();
  ASSERT_EQ(4u, got.size());
  // A syslog priority is facility times 8 plus severity. With the user facility, 1, information is
  // 8 + 6 = 14, a warning 8 + 4 = 12 and an error 8 + 3 = 11. The "[WARNING]" at the head of a
  // plain log_message is enough to lower it to 12.
  EXPECT_EQ(0u, got[0].find("<14>")) << got[0];
  EXPECT_NE(std::string::npos, got[0].find(" self - first line")) << got[0];
  EXPECT_EQ(std::string::npos, got[0].find("second"));
  EXPECT_NE(std::string::npos, got[1].find(std::string(160, 'x')));
  // 160 x's are found and 161 are not, which pins the cut to exactly 160 of the 200.
  EXPECT_EQ(std::string::npos, got[1].find(std::string(161, 'x')));
  EXPECT_EQ(0u, got[2].find("<12>")) << got[2];
  EXPECT_EQ(0u, got[3].find("<11>")) << got[3];
  EXPECT_EQ(std::string::npos, got[3].find("thing"));
  // The limits hold for the forwarded copy alone: the file keeps both lines and all 200
  // characters.
  EXPECT_NE(std::string::npos, log().find("[INFO] first line\nsecond line\n"));
  EXPECT_NE(std::string::npos, log().find(std::string(200, 'x')));
}

class NightTask : public RCPW {
 public:
  using RCPW::RCPW;
  std::vector<std::string> transferred;
  // Stands in for the transfer of a finished log: it sends nothing, keeps the name for the test
  // and reports success.
  int transferLogfile(const char* oldLogname) override {
    transferred.push_back(oldLogname);
    return 0;
  }
};

TEST_F(VemsLogTest, DaemonMovesToTheNewNightAtNoonUtc) {
  ::setenv("TIMESTAMP_NOW", "2026-03-01T11:59:00", 1);
  auto& task = start<NightTask>(0, 1);
  ASSERT_EQ(0, task.status());
  log_message("before noon");
  // A night runs from noon to noon and is named after the day it began, so 11:59 on 1 March still
  // belongs to 2026-02-28.
  const std::string old = dir_ / "self.log.2026-02-28";
  const std::string next = dir_ / "self.log.2026-03-01";
  ::setenv("TIMESTAMP_NOW", "2026-03-01T12:00:01", 1);
  // The first line logged after noon brings about the change: the closing notice goes to the old
  // file, the line itself to the new one.
  log_message("after noon");
  log_message("later");
  // One entry, not two: "later" is logged in the same night and must not hand the old file over
  // again.
  EXPECT_EQ((std::vector<std::string>{old}), task.transferred);
  const std::string oldText = testsupport::readFile(old);
  EXPECT_NE(std::string::npos, oldText.find("11:59:00 [INFO] before noon\n"));
  EXPECT_NE(std::string::npos, oldText.find("[INFO] self: Closing the current log file and opening "
                                            "self.log.2026-03-01\n"));
  EXPECT_EQ(std::string::npos, oldText.find("after noon"));
  const std::string newText = testsupport::readFile(next);
  EXPECT_NE(std::string::npos, newText.find("12:00:01 [INFO] after noon\n"));
  EXPECT_NE(std::string::npos, newText.find("[INFO] later\n"));
  EXPECT_EQ(dir_ / "self.log.2026-03-01", RCPW::currentLogFile());
}

TEST_F(VemsLogTest, ALogMovedOrRemovedByHandIsCreatedAfreshAtTheNextLine) {
  start(0);
  log_message("first");
  // On POSIX an open descriptor follows a renamed file, so a log merely kept open would put
  // "second" into self.log.saved.
  ASSERT_EQ(0, ::rename((dir_ / "self.log").c_str(), (dir_ / "self.log.saved").c_str()));
  log_message("second");
  EXPECT_NE(std::string::npos, testsupport::readFile(dir_ / "self.log.saved").find("first"));
  EXPECT_EQ(std::string::npos, log().find("first"));
  EXPECT_NE(std::string::npos, log().find("[INFO] second\n"));
  // After an unlink, writes to a descriptor still open would succeed and vanish with the file. The
  // name has to be looked up again for "third" to be found.
  ASSERT_EQ(0, ::unlink((dir_ / "self.log").c_str()));
  log_message("third");
  EXPECT_NE(std::string::npos, log().find("[INFO] third\n"));
}

TEST_F(VemsLogTest, UnwritableLogFailsConstruction) {
  // Built directly, because the log directory has to be one that does not exist. The constructor
  // reports the failure through status(), which callers must check before they use the task.
  RCPW task("self", poll_.c_str(), 0, (dir_ / "no/such/dir").c_str(), "self.log", 0, 0);
  EXPECT_NE(0, task.status());
}

}  // namespace
