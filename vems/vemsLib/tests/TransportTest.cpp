// Delivery of message files into a peer's poll directory: hard link, copy across file
// systems, remote copy through the rcp and rsh stand-ins.
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "Mem.h"
#include "VemsFixture.h"
#include "WaitFor.h"

namespace {

using testsupport::entryNames;
using testsupport::readFile;
using testsupport::writeFile;

// A private directory on another file system (/dev/shm is a tmpfs here).
// A directory on another file system than the test's own (/dev/shm); ok() false,
// with the reason, where none can be made (no writable /dev/shm for this user).
class ShmDir {
 public:
  // mkdtemp() fills in the X characters in place, so the name is a local array. On failure path_
  // stays empty, and both ok() and the destructor go by that.
  ShmDir() {
    char name[] = "/dev/shm/vemstest-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
      reason_ = std::string("needs a writable /dev/shm: cannot make ") + name + ": " +
                std::strerror(errno);
      return;
    }
    path_ = name;
    ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return !path_.empty(); }
  const std::string& reason() const { return reason_; }
  // The directory lies outside the fixture's own tree, so it is removed here. Without the test for
  // an empty path, a failed construction would still run rm.
  ~ShmDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string reason_;
};

class VemsTransportTest : public vemstest::VemsFixture {
 protected:
  // Writes the file into a "data" directory below dir_, away from the poll directories whose
  // entries the tests count. makeDir() is called each time, so it has to accept a directory that
  // already exists.
  std::string dataFile(const std::string& name, const std::string& content = "FRAME") {
    makeDir("data");
    const std::string path = dir_ / ("data/" + name);
    writeFile(path, content);
    return path;
  }
  // The one entry of dir whose name ends with suffix.
  static std::string onlyEntry(const std::string& dir, const std::string& suffix) {
    std::string found;
    for (const std::string& name : entryNames(dir))
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        EXPECT_TRUE(found.empty()) << "two entries: " << found << " " << name;
        found = name;
      }
    return found;
  }
  // Gives 0 when the file cannot be examined. stat() follows symbolic links, so a link reports the
  // inode of its target.
  static ino_t inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Puts a cp in front of the real one on PATH. It prints an error, creates the file named by
  // CP_MARK as proof that it ran, and exits with 1. It stays in effect until PATH is set back.
  void failingCp() {
    const std::string bin = makeDir("failbin");
    writeFile(bin + "/cp", "#!/bin/sh\necho 'cp: disk full' >&2\ntouch \"$CP_MARK\"\nexit 1\n",
              0755);
    ::setenv("CP_MARK", (dir_ / "cp-ran").c_str(), 1);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  }
  // Replaces the whole list of unreachable hosts, so writing an empty file makes every host
  // reachable again.
  void hostDown(const std::string& host) { writeFile(dir_ / "down-hosts", host + "\n"); }
};

// One way of delivery and what it must leave behind. copyFails matters just together with
// otherFileSystem, because on one file system the hard link succeeds before any cp is tried.
struct DeliveryCase {
  const char* what;
  const char* host;  // null: own host
  bool otherFileSystem;
  bool copyFails;
  const char* expectLog;  // a line the verbose log must hold
  bool linked;            // the delivered file is the sender's file itself
};

TEST_F(VemsTransportTest, BulkDeliveryTable) {
  const DeliveryCase cases[] = {
      {"same host and account", nullptr, false, false, "trying hard-linking", true},
      {"other file system", nullptr, true, false, "failed to hard-link trying to copy it", false},
      {"failed copy falls back", nullptr, true, true, "trying rcp", false},
      {"other host", "farhost", false, false, "trying rcp", false},
  };
  RCPW& task = start();
  ASSERT_EQ(0, task.status());
  // Kept so that the row with the failing cp can be undone before the next row runs.
  const std::string path = std::getenv("PATH");
  int n = 0;
  std::string skipped;
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShmDir shm;
    // Without /dev/shm just these rows are passed over. The continue comes before n is raised, so
    // the peer numbers stay without gaps.
    if (c.otherFileSystem && !shm.ok()) {
      skipped = shm.reason();
      continue;
    }
    // The directory uses n and the name below raises it, so both carry the same number: directory
    // peer0 belongs to task peer0.
    const std::string peerDir =
        c.otherFileSystem ? shm.path() : makeDir("peer" + std::to_string(n));
    const std::string peer = "peer" + std::to_string(n++);
    if (c.copyFails) failingCp();
    task.addTask(peer.c_str(), c.host, nullptr, peerDir.c_str());
    const std::string local = dataFile(peer + ".fits", "FRAME of " + peer);
    Mem file(local.c_str(), Mem::FILE_DEFAULTS, 0);
    const int sentBefore = task.bulkMessagesSent();
    ASSERT_EQ(0, task.send(peer.c_str(), file, 1, 1, "ZEB", 0)) << log();
    // For peer0 the name looks like ".ZEB,7,1,peer0.fits,self,peer0.bulk": identifier, sequence
    // number, the fourth argument of send(), file name, sender and receiver.
    const std::string name = onlyEntry(peerDir, ".bulk");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(0u, name.find(".ZEB,"));
    EXPECT_NE(std::string::npos, name.find(",1," + peer + ".fits,self," + peer + ".bulk"));
    EXPECT_EQ("FRAME of " + peer, readFile(peerDir + "/" + name));
    // A hard link shares the inode of the sender's file, while a copy has one of its own.
    EXPECT_EQ(c.linked, inode(local) == inode(peerDir + "/" + name));
    // A copy arrives under a temporary name and is then renamed, so a leftover .tmp would mean the
    // rename was missed.
    EXPECT_TRUE(onlyEntry(peerDir, ".tmp").empty());
    EXPECT_TRUE(logHas(c.expectLog)) << log();
    // "FRAME of " has 9 characters, written here as 7 + 2, so peer0 gives 14 bytes.
    EXPECT_TRUE(logHas("self: delivered file " + peer + ".fits (" +
                       std::to_string(7 + peer.size() + 2) + " bytes) to " + peer));
    struct stat st;
    ASSERT_EQ(0, ::stat(local.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 0777);  // made read-only, and kept
    // The counter rises when the file went by rcp: to another host, or after the failed local
    // copy. A hard link or a local cp leaves it unchanged.
    EXPECT_EQ(sentBefore + (c.host || c.copyFails ? 1 : 0), task.bulkMessagesSent());
    if (c.copyFails) ::setenv("PATH", path.c_str(), 1);
  }
  // Placed after the loop so that the rows which can run are checked first.
  if (!skipped.empty()) GTEST_SKIP() << "cases across file systems: " << skipped;
}

TEST_F(VemsTransportTest, HardLinksFollowSymbolicLinksAndAcceptAnExistingTarget) {
  RCPW& task = start();
  const std::string real = dataFile("real.fits");
  const std::string link = dir_ / "pickup.fits";
  ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
  const std::string remote = peer_ + "/.x,1,1,pickup.fits,self,peer.bulk";
  ASSERT_EQ(0, task.transfer(link.c_str(), nullptr, nullptr, remote.c_str(), 1, 0, "peer"));
  // lstat() looks at the delivered name itself. A hard link made to the symbolic link and not to
  // its target would show up here as a link.
  struct stat st;
  ASSERT_EQ(0, ::lstat(remote.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(inode(real), st.st_ino);
  // Delivered again: the existing name counts as delivered; the local file stays.
  EXPECT_EQ(0, task.transfer(real.c_str(), nullptr, nullptr, remote.c_str(), 1, 1, "peer"));
  EXPECT_EQ("FRAME", readFile(real));
}

// A failed delivery keeps the local file, also when it is to be removed after success.
TEST_F(VemsTransportTest, FailedDeliveryKeepsTheLocalFileAndLeavesNoTemporary) {
  RCPW& task = start();
  hostDown("downhost");
  const std::string local = dataFile("keep.fits");
  const std::string remote = peer_ + "/.x,1,1,keep.fits,self,peer.bulk";
  // The second 1 asks for removal of the local file after success, which makes this the case where
  // a failure could lose data.
  EXPECT_NE(0, task.transfer(local.c_str(), "downhost", "someone", remote.c_str(), 1, 1, "peer"));
  EXPECT_EQ("FRAME", readFile(local));
  // Covers temporary names as well as the final one.
  EXPECT_TRUE(entryNames(peer_).empty());
  EXPECT_TRUE(logHas("error executing command: ")) << log();
  EXPECT_TRUE(logHas("No route to host")) << log();

  // Success with removal: the local file goes.
  EXPECT_EQ(0, task.transfer(local.c_str(), "farhost", "someone", remote.c_str(), 1, 1, "peer"));
  EXPECT_EQ("FRAME", readFile(remote));
  EXPECT_NE(0, ::access(local.c_str(), F_OK));
}

TEST_F(VemsTransportTest, BackgroundDeliveryRemovesTheLocalFileOnlyAfterTheMove) {
  RCPW& task = start();
  // On the test's own file system the delivery would be a hard link, with no copy to run in the
  // background.
  ShmDir shm;
  if (!shm.ok()) GTEST_SKIP() << shm.reason();
  const std::string local = dataFile("bg.fits");
  const std::string remote = shm.path() + "/.x,1,1,bg.fits,self,peer.bulk";
  // The 0 after the remote path means not to wait: the call returns 0 once the copy is under way,
  // so the outcome has to be polled for.
  ASSERT_EQ(0, task.transfer(local.c_str(), nullptr, nullptr, remote.c_str(), 0, 1, "peer"));
  EXPECT_TRUE(testsupport::waitFor([&] { return ::access(remote.c_str(), F_OK) == 0; }));
  EXPECT_TRUE(testsupport::waitFor([&] { return ::access(local.c_str(), F_OK) != 0; }));
  EXPECT_EQ("FRAME", readFile(remote));

  failingCp();
  const std::string second = dataFile("bg2.fits");
  const std::string remote2 = shm.path() + "/.x,2,1,bg2.fits,self,peer.bulk";
  ASSERT_EQ(0, task.transfer(second.c_str(), nullptr, nullptr, remote2.c_str(), 0, 1, "peer"));
  // The return value above says nothing about the copy, so the mark file shows that cp has run and
  // failed before the local file is checked.
  ASSERT_TRUE(testsupport::waitFor([&] { return ::access((dir_ / "cp-ran").c_str(), F_OK) == 0; }));
  EXPECT_EQ("FRAME", readFile(second));
  // The one entry is the first delivery. The temporary of the failed copy may still be there for a
  // moment, hence the wait.
  EXPECT_TRUE(testsupport::waitFor([&] { return entryNames(shm.path()).size() == 1; }));
}

TEST_F(VemsTransportTest, PathsStayOneWordForBothShells) {
  RCPW& task = start();
  ShmDir shm;
  if (!shm.ok()) GTEST_SKIP() << shm.reason();
  // The quote would end a single-quoted word, and both substitutions and the semicolon would then
  // start commands of their own.
  const std::string evil = "it's $(touch INJECTED) `touch INJECTED2`;x.fits";
  const std::string local = dataFile(evil);
  // An injected touch would create its file in the working directory, which is where the relative
  // paths below look.
  ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
  // Two ways with different quoting: this peer is reached by rcp and a remote shell, the next one
  // by a local cp.
  task.addTask("far", "farhost", nullptr, peer_.c_str());
  task.addTask("shm", nullptr, nullptr, shm.path().c_str());
  Mem file(local.c_str(), Mem::FILE_DEFAULTS, 0);
  ASSERT_EQ(0, task.send("far", file, 1, 5, "ZEB", 0)) << log();
  ASSERT_EQ(0, task.send("shm", file, 1, 5, "ZEB", 0)) << log();
  EXPECT_NE(std::string::npos, onlyEntry(peer_, ".bulk").find(evil));
  EXPECT_NE(std::string::npos, onlyEntry(shm.path(), ".bulk").find(evil));
  EXPECT_NE(0, ::access("INJECTED", F_OK));
  EXPECT_NE(0, ::access("INJECTED2", F_OK));
}

TEST_F(VemsTransportTest, TextMessagesAreStagedPrivatelyAndNumberedPerPeer) {
  RCPW& task = start();
  const std::string other = makeDir("other");
  task.addTask("peer", nullptr, nullptr, peer_.c_str());
  task.addTask("far", "farhost", nullptr, other.c_str());
  ASSERT_EQ(0, task.send("peer", "SUBSCRIBE\tpw", 1, 0, nullptr, 0));
  ASSERT_EQ(0, task.send("peer", "second", 1, 0, "ID", 0));
  ASSERT_EQ(0, task.send("far", "far one", 1, 0, nullptr, 1));
  std::vector<std::string> names = entryNames(peer_);
  ASSERT_EQ(2u, names.size());
  unsigned seq[2];
  // The format stores at most 10 characters and the closing null, so 16 are enough.
  char id[2][16];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(2, std::sscanf(names[i].c_str(), ".%10[^,],%u,0,xxx,self,peer.plain", id[i], &seq[i]))
        << names[i];
    struct stat st;
    ASSERT_EQ(0, ::stat((peer_ + "/" + names[i]).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << names[i];  // umask 002 notwithstanding
  }
  // The directory listing may put either message first, so they are told apart by identifier:
  // "rcp" is used where send() got null.
  const int first = std::string(id[0]) == "rcp" ? 0 : 1;
  EXPECT_STREQ("rcp", id[first]);
  // Both went to the same peer, so the second carries the next number.
  EXPECT_EQ(seq[first] + 1, seq[1 - first]);
  EXPECT_EQ("SUBSCRIBE\tpw", readFile(peer_ + "/" + names[first]));
  // A last argument of 1 gives the name the suffix .ctrl, while 0 gives .plain.
  const std::string farName = onlyEntry(other, ".ctrl");
  ASSERT_FALSE(farName.empty());
  struct stat st;
  ASSERT_EQ(0, ::stat((other + "/" + farName).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);  // rcp -p keeps the mode
  // Texts are staged in the sender's own poll directory before delivery, and no staged file may
  // remain there.
  for (const std::string& name : entryNames(poll_))
    EXPECT_EQ(std::string::npos, name.find(".rcpw"));
  // "SUBSCRIBE" has 9 characters, the tab 1 and "pw" 2, which makes 12.
  EXPECT_TRUE(logHas("self: delivered bulk message (12 bytes) to peer"));
}

TEST_F(VemsTransportTest, LocateAndConnectSendTheCtrlMessage) {
  RCPW& task = start();
  ::setenv("QUZ_CONFIG", (vemstest::ownUser() + "@anyhost:" + peer_).c_str(), 1);
  // The table does not hold "server" yet, so its directory is taken from QUZ_CONFIG, in the form
  // user@host:directory.
  ASSERT_EQ(0, task.send(nullptr, "server", "hello", 1, 0, nullptr, 0)) << log();
  const std::string ctrl = onlyEntry(peer_, ".ctrl");
  ASSERT_FALSE(ctrl.empty());
  // Before the text itself, the peer is told the sender's name and the address for replies,
  // separated by a tab.
  EXPECT_EQ("self\t" + vemstest::ownUser() + "@wshost:" + poll_ + "\n",
            readFile(peer_ + "/" + ctrl));
  EXPECT_FALSE(onlyEntry(peer_, ".plain").empty());
  EXPECT_EQ(1, task.isConnected("server"));

  ::setenv("QUZ_CONFIG", "no-at-sign", 1);
  // A new name is needed here: "server" is already located, and sending to it would not read the
  // variable again.
  EXPECT_NE(0, task.send(nullptr, "other", "x", 1, 0, nullptr, 0));
  EXPECT_TRUE(logHas("Unable to parse the rcp string no-at-sign"));
  EXPECT_TRUE(logHas("send to other failed"));
  ::unsetenv("QUZ_CONFIG");
  EXPECT_NE(0, task.send(nullptr, "third", "x", 1, 0, nullptr, 0));
  EXPECT_TRUE(logHas("The environment variable QUZ_CONFIG is not set"));
}

// Keeps the waits asked for between attempts so that the test can compare them.
class RecordingTask : public RCPW {
 public:
  using RCPW::RCPW;
  std::vector<unsigned> waits;

 protected:
  // Returns at once. The twelve waits of the test add up to 750 seconds that would otherwise be
  // slept through.
  int retryWait(unsigned seconds) override {
    waits.push_back(seconds);
    return 0;
  }
};

TEST_F(VemsTransportTest, TryTransferToQuzBacksOffUpToTenTimesTheWait) {
  auto& task = start<RecordingTask>(1);
  hostDown("quzhost");
  task.addTask("quz", "quzhost", nullptr, peer_.c_str());
  const std::string local = dataFile("a b.fits");
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(0, task.tryTransferToQuz(local.c_str(), "ZEB", "quz", 10, 0));
  // Each failure adds the base wait of 10, up to ten times that value, so the tenth failure and
  // those after it wait 100.
  const std::vector<unsigned> expected = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 100};
  EXPECT_EQ(expected, task.waits);
  EXPECT_TRUE(
      logHas("self: Transfer of file " + local + " to quz failed: retrying after 100 seconds"));
  // An empty list makes the host reachable again.
  writeFile(dir_ / "down-hosts", "");
  EXPECT_EQ(0, task.tryTransferToQuz(local.c_str(), "ZEB", "quz", 10, 0));
  // A success sets the delay back to the base wait, so the next failure starts from 10 and not
  // from 100.
  EXPECT_EQ(10, RCPW::quzRetryDelay());
  const std::string name = onlyEntry(peer_, ".bulk");
  // The space in "a b.fits" became an underscore in the message name, while the local file keeps
  // its name.
  EXPECT_NE(std::string::npos, name.find(",1,a_b.fits,self,quz.bulk")) << name;
  // A file that cannot be read counts as done. A failure would make the caller try again for a
  // file that is not there.
  EXPECT_EQ(0, task.tryTransferToQuz((dir_ / "absent.fits").c_str(), "ZEB", "quz", 10, 0));
  EXPECT_TRUE(logHas("Can't transfer " + (dir_ / "absent.fits") + ", skipping"));
}

}  // namespace
