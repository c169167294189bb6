// The transfer object: one per process, pid files, the task table.
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "VemsFixture.h"
#include "merrowMessages.h"

namespace {

using vemstest::VemsFixture;
// Adds nothing to the fixture. Tests build the object with start(), which leaves it in task_, so
// task_.reset() is how a test ends an instance.
class VemsRCPWTest : public VemsFixture {};

// Reports made before the object has a log.
std::string early;
// Appends, so a search finds a report whatever was written before or after it. The newline keeps
// two reports from running together.
void catchEarly(const char* text) { early += std::string(text) + "\n"; }

TEST_F(VemsRCPWTest, SecondInstanceFailsUntilTheFirstIsGone) {
  RCPW& first = start();
  ASSERT_EQ(0, first.status());
  EXPECT_EQ(&first, RCPW::rcpw());
  EXPECT_EQ(poll_, first.polldir());
  {
    // Built directly and not through start(), so task_ keeps the first object. The inner scope
    // destroys the refused one before the checks below, which show that its destructor leaves the
    // first one registered.
    RCPW second("other", poll_.c_str(), 0, dir_.path().c_str(), "self.log", 0, 0);
    EXPECT_NE(0, second.status());
  }
  EXPECT_TRUE(logHas("[ERROR] An instance of an RCPW class (or derived class) already exists"));
  EXPECT_EQ(&first, RCPW::rcpw());
  // Destroying the registered object clears the pointer that rcpw() returns, and that makes room
  // for the next instance.
  task_.reset();
  EXPECT_EQ(nullptr, RCPW::rcpw());
  RCPW& again = start();
  EXPECT_EQ(0, again.status());
}

TEST_F(VemsRCPWTest, PidFiles) {
  const std::string pidfile = dir_ / "self.pid";
  // Live: a sleeping child owns the pid.
  testsupport::ChildProcess sleeper({"/bin/sleep", "30"}, {});
  // The file names a process that really runs, which is what tells a live owner from a leftover
  // file.
  testsupport::writeFile(pidfile, std::to_string(sleeper.pid()) + "\n");
  set_error_handler(&catchEarly);
  EXPECT_NE(0, start(0, 1).status());
  EXPECT_NE(std::string::npos, early.find("task self is already running")) << early;
  // A refused start must leave the owner's pid file as it was, or the running task would lose its
  // claim.
  EXPECT_EQ(std::to_string(sleeper.pid()) + "\n", testsupport::readFile(pidfile));
  task_.reset();
  sleeper.stop();
  // Stale: that process is gone now.
  RCPW& daemon = start(0, 1);
  ASSERT_EQ(0, daemon.status());
  EXPECT_EQ(std::to_string(::getpid()) + "\n", testsupport::readFile(pidfile));
  daemon.cleanup();
  // An empty listing would let the loop below pass without checking a single name.
  EXPECT_FALSE(testsupport::entryNames(dir_.path()).empty());
  for (const std::string& name : testsupport::entryNames(dir_.path()))
    EXPECT_EQ(std::string::npos, name.find(".pid")) << name;
}

// Links planted under the names a task writes (or wrote before) are never followed.
TEST_F(VemsRCPWTest, PidFileAndStagedTextsNeverFollowAPlantedLink) {
  const std::string victim = dir_ / "victim";
  testsupport::writeFile(victim, "keep");
  // Both names can be worked out beforehand: the pid file's temporary name, and a staged text
  // named after the process id.
  const std::string planted[] = {dir_ / "self.pid.tmp",
                                 poll_ + "/.rcpw" + std::to_string(::getpid())};
  for (const std::string& link : planted) ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));
  RCPW& task = start(0, 1);
  ASSERT_EQ(0, task.status());
  task.addTask("peer", nullptr, nullptr, peer_.c_str());
  ASSERT_EQ(0, task.send("peer", "INFO", 1, 0, nullptr, 0));
  // A write through either link would have replaced this content.
  EXPECT_EQ("keep", testsupport::readFile(victim));
  EXPECT_EQ(std::to_string(::getpid()) + "\n", testsupport::readFile(dir_ / "self.pid"));
  ASSERT_EQ(1u, testsupport::entryNames(peer_).size());
  EXPECT_EQ("INFO", testsupport::readFile(peer_ + "/" + testsupport::entryNames(peer_)[0]));
  task.cleanup();
}

// A null name becomes "task_" plus the process id, and the pid file is named after the result:
// process 1234 gives task_1234 and task_1234.pid.
TEST_F(VemsRCPWTest, UnnamedTaskIsNamedByItsPid) {
  auto* task = new RCPW(nullptr, poll_.c_str(), 0, dir_.path().c_str(), "self.log", 0, 1);
  task_.reset(task);
  ASSERT_EQ(0, task->status());
  const std::string name = "task_" + std::to_string(::getpid());
  EXPECT_EQ(name, task->name());
  EXPECT_EQ(std::to_string(::getpid()) + "\n", testsupport::readFile(dir_ / (name + ".pid")));
}

TEST_F(VemsRCPWTest, PollDirectoryWritableByOthersIsRefused) {
  ::chmod(poll_.c_str(), 0777);
  // The check belongs to construction, so the mode has to be changed before start().
  EXPECT_NE(0, start().status());
  EXPECT_TRUE(logHas("poll directory is writable by others")) << log();
}

TEST_F(VemsRCPWTest, TaskTableHolds255AndSequenceStartsNeverRepeat) {
  RCPW& task = start(0);
  ASSERT_EQ(0, task.status());
  // Asking about an unknown name returns 0 but still adds a record for it, hence the count of two
  // below.
  EXPECT_EQ(0, task.isConnected("newcomer"));
  EXPECT_EQ(2, RCPWTask::numTasks());  // self and the newcomer
  std::set<unsigned> starts;
  // Runs from 2 to 254 and adds 253 records. insert() reports false for a number already in the
  // set, so a shared starting number fails at once.
  for (int i = RCPWTask::numTasks(); i < RCPWTask::MAX_TASKS_; ++i) {
    RCPWTask* t = RCPWTask::findTask(("peer" + std::to_string(i)).c_str());
    EXPECT_TRUE(starts.insert(t->seq()).second);
  }
  EXPECT_EQ(255, RCPWTask::numTasks());
  // A full table still yields a usable record and not null, so callers can go on, but the count
  // stays at 255.
  RCPWTask* overflow = RCPWTask::findTask("peer-256");
  EXPECT_TRUE(logHas("RCPWTask: too many tasks"));
  EXPECT_EQ(255, RCPWTask::numTasks());
  const unsigned first = overflow->nextSeq();
  // Not stored: the next lookup gives a new record, whose numbers lie above.
  RCPWTask* again = RCPWTask::findTask("peer-256");
  EXPECT_NE(overflow, again);
  EXPECT_GT(again->nextSeq(), first);
  // Valid indexes are 0 to 254, and index 255 gives null.
  EXPECT_EQ(nullptr, RCPWTask::getTask(255));
  EXPECT_STREQ("self", RCPWTask::getTask(0)->name());

  // The name is already in the table, so this changes its record and adds none: one deletion below
  // brings 255 down to 254.
  task.addTask("peer10", "far", "someone", "/x");
  // The result list ends with a null, so the array needs one more place than the limit passed: 300
  // for 299.
  const char* names[300];
  // self has index 0, newcomer 1 and peer2 index 2, so peer10 sits at index 10, just outside the
  // first ten.
  EXPECT_EQ(0, RCPWTask::getTasksOnHost("far", names, 10));  // only the first ten looked at
  EXPECT_EQ(1, RCPWTask::getTasksOnHost("far", names, 299));
  EXPECT_STREQ("peer10", names[0]);
  EXPECT_EQ(nullptr, names[1]);
  task.deleteTask("peer10");
  EXPECT_EQ(0, RCPWTask::getTasksOnHost("far", names, 299));
  EXPECT_EQ(254, RCPWTask::numTasks());
}

// With the table full, a peer's record is new at every lookup and never located:
// sending to it fails with a report, without looping and without a "(null)" path.
TEST_F(VemsRCPWTest, SendingToAPeerBeyondTheTableFailsCleanly) {
  RCPW& task = start(0);
  for (int i = RCPWTask::numTasks(); i < RCPWTask::MAX_TASKS_; ++i)
    RCPWTask::findTask(("peer" + std::to_string(i)).c_str());
  ::setenv("QUZ_CONFIG", (vemstest::ownUser() + "@wshost:" + peer_).c_str(), 1);
  // QUZ_CONFIG names a good directory, so the lookup itself could succeed. The send fails because
  // the directory found is not kept in the table for the next lookup.
  EXPECT_NE(0, task.send(nullptr, "late", "one", 1, 0, nullptr, 0));
  EXPECT_TRUE(logHas("self: no poll directory known for task late")) << log();
  EXPECT_TRUE(logHas("send to late failed"));
  EXPECT_FALSE(logHas("(null)")) << log();
  // Neither a delivered message nor a staged text may be left behind by the failed send.
  EXPECT_TRUE(testsupport::entryNames(peer_).empty());
  for (const std::string& name : testsupport::entryNames(poll_))
    EXPECT_EQ(std::string::npos, name.find(".rcpw")) << name;
}

TEST_F(VemsRCPWTest, NamesAndHelpers) {
  // The first %s takes "quz" itself and the later arguments fill the rest. The caller owns the
  // returned string and releases it with free().
  char* task = RCPW::getTaskName("quz", "%s-%s-%d", "ws1", 42);
  EXPECT_STREQ("quz-ws1-42", task);
  std::free(task);
  char* host = RCPW::getHostName();
  EXPECT_STREQ("wshost", host);
  std::free(host);
  char base[64];
  // The directory goes first, dots included, then just the last suffix: "/a.b/c.d.fits" becomes
  // "c.d.fits" and then "c.d".
  RCPW::getBasenameNoSuff("/a.b/c.d.fits", base);
  EXPECT_STREQ("c.d", base);
  // Replacement happens in place, so the text must be a writable array and not a literal.
  char text[] = "a b c";
  RCPW::replaceSpecialChar(text, ' ', '_');
  EXPECT_STREQ("a_b_c", text);
}

// A SIGQUIT during a message ends the loop after it, not the process.
TEST_F(VemsRCPWTest, QuitSignalWhileBlockedSetsQuit) {
  RCPW& task = start(0);
  sigset_t old;
  // While blocked, the signal stays pending. It is delivered when the old mask comes back, so the
  // flag is tested after the unblocking.
  ASSERT_EQ(0, task.blockSignal(SIGQUIT, &old));
  ::kill(::getpid(), SIGQUIT);
  ASSERT_EQ(0, task.unBlockSignal(SIGQUIT, &old));
  EXPECT_EQ(1, task.quitRequested());
}

}  // namespace
