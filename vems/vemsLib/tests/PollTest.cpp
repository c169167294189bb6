// The poll of the own directory: order, limits, retries and what is left alone.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "Mem.h"
#include "VemsFixture.h"
#include "merrowMessages.h"

namespace {

using testsupport::entryNames;
using testsupport::writeFile;
using vemstest::occurrences;

// read() and mainLoop() call the two received handlers, which write down every delivery in events
// in the order it comes. A test puts files into the poll directory, runs passes and compares
// events, the count of work done, the files left and the log. The failTexts counter makes the text
// handler refuse, so that retries can be provoked.
class PollingTask : public RCPW {
 public:
  using RCPW::RCPW;
  std::vector<std::string> events;
  int failTexts = 0;  // so many text deliveries are refused

  // The event is noted before a refusal is decided, so events counts attempts and not successes.
  // The result of error() is passed on as the refusal, which keeps the file for another pass.
  int received(const char* name, char* message, int, int, const char* id) override {
    events.push_back(std::string("plain ") + name + " " + id + " " + message);
    if (std::string(message) == "quit") quit();
    log_message("handling %s", message);
    if (failTexts > 0) {
      --failTexts;
      return error("refusing ", message, 0);
    }
    return 0;
  }
  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override {
    // The base handler runs as well, but its result is dropped: a bulk message is always accepted
    // here.
    RCPW::received(name, message, type, id, archiveName, msgName, origName);
    events.push_back(std::string("bulk ") + name + " " + origName + " " + archiveName);
    return 0;
  }
};

class VemsPollTest : public vemstest::VemsFixture {
 protected:
  // Builds the name the poll parses, for example ".ZEB,5,1,e.fits,a,self.bulk", and returns its
  // path. The same arguments give the same path, so a second call replaces the content under that
  // name.
  std::string message(const std::string& id, unsigned seq, int type, const std::string& file,
                      const std::string& from, const std::string& to, const std::string& suffix,
                      const std::string& content) {
    const std::string path = poll_ + "/." + id + "," + std::to_string(seq) + "," +
                             std::to_string(type) + "," + file + "," + from + "," + to + "." +
                             suffix;
    writeFile(path, content);
    return path;
  }
  static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
};

TEST_F(VemsPollTest, CtrlFirstThenOneFilePerPollInSequenceOrder) {
  auto& task = start<PollingTask>(2);
  // The files are made in neither sequence nor name order, so the expected order cannot come about
  // by accident of creation.
  const std::string f5 = message("ZEB", 5, 1, "e.fits", "a", "self", "bulk", "E");
  const std::string f4b = message("ZEB", 4, 1, "d.fits", "b", "self", "bulk", "D");
  const std::string f4a = message("ZEB", 4, 1, "c.fits", "a", "self", "bulk", "C");
  // Sequence 30 shows that numbers are compared: as text, "30" would come before "4".
  const std::string f3 = message("ZEB", 30, 1, "b.fits", "b", "self", "bulk", "B");
  message("rcp", 9, 0, "xxx", "peer", "self", "ctrl", "peer\tpu@ph:/pd\n");
  int n = 0;
  ASSERT_EQ(0, task.read(n));
  // The control message and one bulk file. The control message goes first although its number, 9,
  // is above 4 and 5, and it does not use up the pass's one file.
  EXPECT_EQ(2, n);
  ASSERT_EQ(1u, task.events.size());
  // The control text "peer, tab, pu@ph:/pd" has made the peer known: user pu, host ph, directory
  // /pd.
  RCPWTask* peer = RCPWTask::findTask("peer");
  EXPECT_STREQ("/pd", peer->rdir());
  EXPECT_STREQ("pu", peer->user());
  EXPECT_STREQ("ph", peer->host());
  EXPECT_EQ(1, peer->connected);
  EXPECT_TRUE(logHas("self: received ctrl message: 'peer\tpu@ph:/pd"));
  // Drops the archive name from the event. In "bulk a c.fits .rcpw0" the file name starts at index
  // 7, so the search from 8 finds the blank behind it. This works because the senders have
  // one-letter names.
  std::vector<std::string> order = {task.events[0].substr(0, task.events[0].find(' ', 8))};
  for (int poll = 1; poll < 4; ++poll) {
    ASSERT_EQ(0, task.read(n));
    EXPECT_EQ(1, n);
    ASSERT_EQ(static_cast<size_t>(poll + 1), task.events.size());
    order.push_back(task.events.back().substr(0, task.events.back().find(' ', 8)));
  }
  // Numbers, not names, decide; an equal number falls back to the whole name.
  const std::vector<std::string> expected = {"bulk a c.fits", "bulk b d.fits", "bulk a e.fits",
                                             "bulk b b.fits"};
  EXPECT_EQ(expected, order);
  ASSERT_EQ(0, task.read(n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(4, task.bulkMessagesReceived());
  // The archive files are second names: they stay, the message files are gone.
  std::vector<std::string> left = entryNames(poll_);
  ASSERT_EQ(4u, left.size());
  for (const std::string& name : left) EXPECT_EQ(0u, name.find(".rcpw")) << name;
  // The first archive name belongs to the first file handled, c.fits from a, whose content is "C".
  EXPECT_EQ("C", testsupport::readFile(poll_ + "/.rcpw0"));
  EXPECT_TRUE(logHas("self: received file '.rcpw0' from 'a', length: 1 bytes, type: 1, id: ZEB"));
}

TEST_F(VemsPollTest, RefusedTextsAreRetriedAndEmptyOnesRemoved) {
  auto& task = start<PollingTask>(2);
  task.failTexts = 2;
  const std::string text = message("rcp", 1, 0, "xxx", "peer", "self", "plain", "STATUS");
  const std::string empty = message("rcp", 2, 0, "xxx", "peer", "self", "plain", "");
  int n = 0;
  ASSERT_EQ(0, task.read(n));
  EXPECT_EQ(1, n);  // the refused text is no work done: the task may idle
  EXPECT_TRUE(exists(text));
  // The empty file is removed in the very pass that refused the text before it: a refusal does not
  // end the pass.
  EXPECT_FALSE(exists(empty));
  EXPECT_TRUE(logHas("Removing 0-length file " + empty));
  ASSERT_EQ(0, task.read(n));
  EXPECT_FALSE(exists(text));
  // Two refusals were granted, so the first two events are the refused ones and the third is the
  // accepted one, which must be STATUS.
  EXPECT_EQ(3u, task.events.size());
  EXPECT_EQ("plain peer rcp STATUS", task.events.back());
  EXPECT_TRUE(logHas("self: message " + text + " has been processed"));
}

TEST_F(VemsPollTest, OthersMessagesAndBadNamesAreLeftAlone) {
  auto& task = start<PollingTask>(1);
  const std::string other = message("rcp", 1, 0, "xxx", "peer", "someoneelse", "plain", "x");
  // The suffix is that of a text, but the name has none of the comma-separated fields, so it is
  // reported and not touched.
  const std::string bad = poll_ + "/.garbage.plain";
  writeFile(bad, "y");
  // Name and addressee are in order here. Only the owner of the file can make the task leave it
  // alone.
  const std::string foreign = message("rcp", 2, 0, "xxx", "peer", "self", "plain", "forged");
  // Giving a file to another account takes root. Under an ordinary account the file stays the
  // task's own and is delivered like any other, hence the two branches at the end.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
  }
  int n = 0;
  ASSERT_EQ(0, task.read(n));
  EXPECT_TRUE(exists(other));
  EXPECT_EQ("x", testsupport::readFile(other));
  EXPECT_TRUE(exists(bad));
  EXPECT_TRUE(logHas("expected .<id>,<seq>,<type>,<file>,<from>,<to>.<suffix>, but got: .garbage"));
  if (root) {
    EXPECT_EQ(0, n);
    EXPECT_TRUE(task.events.empty());
    EXPECT_TRUE(exists(foreign));
    EXPECT_TRUE(logHas("message file not owned by this task's account, left alone: " + foreign));
  } else {
    EXPECT_EQ(1, n);
  }
}

// Its first refusal is logged; the retries are silent until it is handled (its lines
// then written) or gone. A new file under the same name is judged afresh.
TEST_F(VemsPollTest, ARefusedTextIsReportedOnceAndRetriedSilently) {
  auto& task = start<PollingTask>(2);
  const std::string text = message("rcp", 1, 0, "xxx", "peer", "self", "plain", "STATUS");
  // Four refusals and five passes: one attempt in each pass, the last one accepted. That gives
  // five events but a single "refusing" line.
  task.failTexts = 4;
  int n = 0;
  for (int pass = 0; pass < 5; ++pass) ASSERT_EQ(0, task.read(n));
  EXPECT_FALSE(exists(text));
  EXPECT_EQ(5u, task.events.size());
  EXPECT_EQ(1u, occurrences(log(), "refusing STATUS"));
  // The first pass and the one that handled it.
  EXPECT_EQ(2u, occurrences(log(), "handling STATUS"));
  EXPECT_EQ(2u, occurrences(log(), "started the process of message " + text));
  EXPECT_TRUE(logHas("self: message " + text + " has been processed"));

  // Two ways in which the memory of a refusal must end: the file was handled, or it vanished while
  // refused. Both cases use the same file name, so the second also starts on a name the first has
  // just had handled.
  struct Case {
    const char* name;
    bool removeFirst;  // removed while refused, then delivered again
  } cases[] = {{"handled, then a new file", false}, {"removed, then a new file", true}};
  for (const Case& c : cases) {
    // Each text its own: the log drops a line that repeats the one before it.
    const size_t before = occurrences(log(), "refusing AGAIN");
    const std::string again =
        message("rcp", 2, 0, "xxx", "peer", "self", "plain", std::string("AGAIN ") + c.name);
    // Both refusals are spent by the next two passes, and only the first of them may reach the
    // log.
    task.failTexts = 2;
    ASSERT_EQ(0, task.read(n));
    ASSERT_EQ(0, task.read(n));
    if (c.removeFirst) {
      ASSERT_EQ(0, ::unlink(again.c_str()));
      // A pass with the file gone, before a new one appears under the same name.
      ASSERT_EQ(0, task.read(n));
      message("rcp", 2, 0, "xxx", "peer", "self", "plain", "AGAIN, new");
      task.failTexts = 1;
      ASSERT_EQ(0, task.read(n));
      // One report for the removed file and one for its successor. Without a fresh judgement the
      // second would be silent and the count would stay at before + 1.
      EXPECT_EQ(before + 2, occurrences(log(), "refusing AGAIN")) << c.name;
    } else {
      EXPECT_EQ(before + 1, occurrences(log(), "refusing AGAIN")) << c.name;
    }
    // No refusals are left in either case, so this pass handles the file. The path in again also
    // names the successor, as it was built from the same fields.
    ASSERT_EQ(0, task.read(n));
    EXPECT_FALSE(exists(again)) << c.name;
  }
}

TEST_F(VemsPollTest, JunkAndBadControlMessagesAreReportedOnceAndFilesStillFlow) {
  auto& task = start<PollingTask>(1);
  // A connect text that never parses, large enough to show an unbounded log line.
  const std::string badCtrl =
      message("rcp", 1, 0, "xxx", "peer", "self", "ctrl", std::string(32 * 1024, 'x'));
  message("ZEB", 2, 1, "a.fits", "peer", "self", "bulk", "A");
  message("ZEB", 3, 1, "b.fits", "peer", "self", "bulk", "B");
  // Each entry is something the task can neither deliver nor remove; report is the part of the log
  // line that must appear for it.
  struct Junk {
    std::string name;
    char kind;  // f: file, p: FIFO, d: directory
    std::string report;
  } junk[] = {
      {".garbage.plain", 'f', "but got: .garbage"},
      {".rcp,4,0,xxx,peer,self.plain", 'p', "left alone: " + poll_ + "/.rcp,4,0,xxx,peer,self"},
      {".rcp,5,0,xxx,peer,self.ctrl", 'd', "left alone: " + poll_ + "/.rcp,5,0,xxx,peer,self"},
  };
  for (const Junk& j : junk) {
    const std::string path = poll_ + "/" + j.name;
    if (j.kind == 'f') writeFile(path, "y");
    if (j.kind == 'p') {
      // Opening a FIFO for reading waits for a writer by default. A poll that opened this entry
      // without checking its kind would hang here.
      ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
    }
    if (j.kind == 'd') {
      ASSERT_EQ(0, ::mkdir(path.c_str(), 0755));
    }
  }
  int n = 0;
  ASSERT_EQ(0, task.read(n));
  ASSERT_EQ(1u, task.events.size());
  EXPECT_EQ(0u, task.events[0].find("bulk peer a.fits"));
  // A control text that cannot be parsed is removed at once, not retried, and the first bulk file
  // still gets through in the same pass.
  EXPECT_FALSE(exists(badCtrl));
  // The first of these passes takes b.fits. The others find only junk, and n keeps the count of
  // the last one.
  for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(0, task.read(n));
  EXPECT_EQ(2u, task.events.size());
  EXPECT_EQ(0, n);  // only junk is left: the task idles
  const std::string text = log();
  EXPECT_EQ(1u, occurrences(text, "can't parse control message: xxxx"));
  // Four passes have met every junk entry by now, yet each is reported once.
  for (const Junk& j : junk) EXPECT_EQ(1u, occurrences(text, j.report)) << j.name;
  // The control text alone has 32 * 1024 = 32768 characters, so staying below 16384 proves that
  // the quoted text was cut.
  EXPECT_LT(text.size(), 16384u);
}

TEST_F(VemsPollTest, MainLoopEndsOnQuitAndCleansUp) {
  auto& task = start<PollingTask>(1);
  message("rcp", 1, 0, "xxx", "peer", "self", "plain", "quit");
  message("rcp", 2, 0, "xxx", "peer", "self", "plain", "after");
  // quit() called from inside the handler takes effect before the next message: "after" is already
  // waiting but is not delivered, and the loop still returns 0.
  EXPECT_EQ(0, task.mainLoop());
  EXPECT_EQ(1u, task.events.size());
  EXPECT_TRUE(logHas("cleaning up..."));
}

TEST_F(VemsPollTest, ListingFiltersBySuffixEnding) {
  RCPW& task = start(0);
  writeFile(poll_ + "/a.fits", "");
  // A suffix is compared with the end of the name and no dot is required, so "fits" also takes
  // b.tfits.
  writeFile(poll_ + "/b.tfits", "");
  writeFile(poll_ + "/c.paf", "");
  const char* const fits[] = {"fits", nullptr};
  char** list = task.getDirectoryListing(poll_.c_str(), fits, nullptr, 10);
  ASSERT_NE(nullptr, list);
  std::vector<std::string> got;
  for (char** p = list; *p; ++p) got.push_back(*p);
  // The list belongs to the caller and goes back through the task that made it.
  task.freeDirectoryListing(list);
  EXPECT_EQ((std::vector<std::string>{poll_ + "/a.fits", poll_ + "/b.tfits"}), got);
  const char* const every[] = {nullptr};
  // An empty suffix list lets every name through. Three files are there, so the limit of 2
  // decides, and the closing null sits at index 2.
  list = task.getDirectoryListing(poll_.c_str(), every, nullptr, 2);
  ASSERT_NE(nullptr, list);
  EXPECT_NE(nullptr, list[1]);
  EXPECT_EQ(nullptr, list[2]);
  task.freeDirectoryListing(list);
  // A directory that cannot be opened gives null, so a caller must test the list before walking
  // it.
  EXPECT_EQ(nullptr, task.getDirectoryListing((dir_ / "absent").c_str(), every, nullptr, 2));
  EXPECT_TRUE(logHas("can't open directory: " + (dir_ / "absent")));
}

}  // namespace
