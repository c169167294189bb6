// The supplier in this process against a server poll directory, and both programs as
// child processes on the whole road.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "FitsIO.h"
#include "PELNOVEMC.h"
#include "QuzTestFrame.h"
#include "RCPWTask.h"
#include "TempDir.h"
#include "VemsTestEnv.h"
#include "TimeStamp.h"
#include "WaitFor.h"
#include "merrowMessages.h"

namespace {

using vemstest::contains;
using vemstest::ownUser;

// Follows links and keeps only the permission bits. A path that cannot be read gives 0, so an
// expected 0444 or 0664 also fails when the file is absent.
unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Looks at the name itself through lstat, so a link whose target is gone still counts as present.
// Regular files count too, which lets the tests use it as a plain existence check.
bool linkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Each test gets its own temporary directory with the full set of subdirectories, and works from
// inside it. The tests either build the supplier in this process through supplier() or start the
// real programs as child processes on the same directories.
class PelnovemcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(002);
    char cwd[PATH_MAX];
    // Kept before the chdir below, because TearDown goes back there. If getcwd fails the string
    // stays empty and TearDown leaves the directory as it is.
    if (::getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
    vemstest::setWorkstationEnv(dir_ / "log", dir_ / "down-hosts", RSH_STANDIN_BIN);
    for (const char* d : {"data", "pickup", "bad", "log", "inst", "quz", "sub"})
      ::mkdir((dir_ / d).c_str(), 0755);
    // Only the owner may read the file. QUZ_PASSWD_FILE names it for the supplier in this process
    // and for the child processes, which inherit the environment.
    testsupport::writeFile(dir_ / "passwd", "s3cret\n", 0600);
    ::setenv("QUZ_PASSWD_FILE", (dir_ / "passwd").c_str(), 1);
    ::setenv("QUZ_CONFIG", (ownUser() + "@wshost:" + (dir_ / "quz")).c_str(), 1);
  }
  void TearDown() override {
    // The supplier goes first, while the task list and its directories still exist. Only then are
    // the tasks cleared and the old working directory restored.
    supplier_.reset();
    RCPWTask::clearTasks();
    if (!oldCwd_.empty()) (void)::chdir(oldCwd_.c_str());
  }

  // Builds a supplier, connects it with the password it holds itself, and keeps it in supplier_
  // until TearDown. A second call in one test would construct the new object before the old one is
  // destroyed. The checks are EXPECTs, since a function returning a reference cannot use ASSERT;
  // the test goes on after a failure.
  PELNOVEMC& supplier() {
    supplier_.reset(new PELNOVEMC(NAME, "KVT", "wshost", nullptr, (dir_ / "data").c_str(),
                                  (dir_ / "pickup").c_str(), (dir_ / "bad").c_str(), false, 2,
                                  (dir_ / "log").c_str(), NAME));
    EXPECT_EQ(0, supplier_->status()) << log();
    EXPECT_EQ(0, supplier_->supplyToQuz(supplier_->supplierPasswd().c_str())) << log();
    return *supplier_;
  }
  // Serves mostly as the text of failing checks. An unreadable log gives an empty string, so that
  // an exception does not hide the failure being reported.
  std::string log() const {
    try {
      return testsupport::readFile(RCPW::currentLogFile());
    } catch (...) {
      return "";
    }
  }
  // A file of the instrument, its link in the pickup directory.
  std::string announce(const std::string& name, const std::string& content, unsigned mode,
                       time_t mtime = 0) {
    // The file is complete before its link exists: content, then exact mode, then time, then link.
    // The explicit chmod makes the mode independent of the umask set in SetUp.
    const std::string target = dir_ / ("inst/" + name);
    testsupport::writeFile(target, content, mode);
    ::chmod(target.c_str(), mode);
    // Zero keeps the time of writing. The time is set after the content, as writing would change
    // it again.
    if (mtime != 0) {
      struct utimbuf times = {mtime, mtime};
      ::utime(target.c_str(), &times);
    }
    const std::string link = dir_ / ("pickup/" + name);
    EXPECT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    return link;
  }
  // The bulk messages in the server's poll directory, in the order sent.
  std::vector<std::string> delivered() const {
    // The number after the first comma is the sort key. A name such as ".KVT,12,1,b.fits,..."
    // gives 12 and sorts after 9, whereas plain text order would put it first.
    std::vector<std::pair<long, std::string>> found;
    for (const std::string& n : testsupport::entryNames(dir_ / "quz"))
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".bulk") == 0)
        found.emplace_back(std::atol(n.c_str() + n.find(',') + 1), n);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }

  static constexpr const char* NAME = "PELNOVEMC-wshost-KVT";
  // Declared before supplier_, so it is destroyed after it and the directory outlives the object
  // that works in it.
  testsupport::TempDir dir_{"pelnovemc"};
  std::unique_ptr<PELNOVEMC> supplier_;
  std::string oldCwd_;
};

// One link for each reason of refusal: a writable target, an empty target and a missing target.
// Each must be removed with its own message, and nothing may reach the server.
TEST_F(PelnovemcTest, UnusableLinksAreRemovedWithTheirTexts) {
  PELNOVEMC& s = supplier();
  const std::string writable = announce("writable.fits", "x", 0644);
  const std::string empty = announce("empty.fits", "", 0444);
  const std::string dangling = dir_ / "pickup/gone.fits";
  ASSERT_EQ(0, ::symlink((dir_ / "inst/nothing.fits").c_str(), dangling.c_str()));
  // Read-only and not empty, but no link: read must neither send nor remove it.
  testsupport::writeFile(dir_ / "pickup/plain.fits", "not a link", 0444);
  int n = 0;
  // Refused links are not a failure of the pass: the status is 0, and so is the count of files
  // sent.
  EXPECT_EQ(0, s.read(n));
  EXPECT_EQ(0, n);
  const std::string text = log();
  EXPECT_TRUE(contains(text, std::string(NAME) + ": soft link " + writable +
                                 " does not point to a read-only file: link removed"));
  EXPECT_TRUE(contains(
      text, std::string(NAME) + ": soft link " + empty + " points to an empty file: link removed"));
  EXPECT_TRUE(contains(text, std::string(NAME) + ": the soft link " + dangling +
                                 " does not point to a valid file: link removed"));
  // One or two blanks after the colon are both accepted.
  EXPECT_TRUE(contains(text, "Can't stat file pointed by:  " + dangling) ||
              contains(text, "Can't stat file pointed by: " + dangling));
  for (const std::string& l : {writable, empty, dangling}) EXPECT_FALSE(linkExists(l)) << l;
  EXPECT_TRUE(linkExists(dir_ / "pickup/plain.fits"));
  EXPECT_TRUE(delivered().empty());
  // Only the link goes. The file it pointed to keeps the mode it had.
  EXPECT_EQ(0644u, modeOf(dir_ / "inst/writable.fits"));
}

// The ages contradict the names on purpose: b.fits is 100 seconds old and a.fits only 10, so an
// order by name would fail here. The expected order is b, a, c, d.
TEST_F(PelnovemcTest, ReadyFilesGoOldestFirstAndComeBackWritable) {
  PELNOVEMC& s = supplier();
  const time_t now = ::time(nullptr);
  const std::string newer = announce("a.fits", "SIMPLE  =  T", 0444, now - 10);
  const std::string older = announce("b.fits", "SIMPLE  =  T", 0444, now - 100);
  const std::string table = announce("c.tfits", "SIMPLE  =  T", 0444, now - 5);
  const std::string notes = announce("d.log", "night notes", 0444, now - 1);
  int n = 0;
  EXPECT_EQ(0, s.read(n)) << log();
  EXPECT_EQ(4, n);
  const std::vector<std::string> sent = delivered();
  ASSERT_EQ(4u, sent.size()) << log();
  // The field before the file name is the file type as a number: 1 for the frames, 5 for the
  // .tfits table and 3 for the log.
  EXPECT_TRUE(contains(sent[0], ",1,b.fits,PELNOVEMC-wshost-KVT,QUZ-wshost.bulk")) << sent[0];
  EXPECT_TRUE(contains(sent[1], ",1,a.fits,")) << sent[1];
  EXPECT_TRUE(contains(sent[2], ",5,c.tfits,")) << sent[2];
  EXPECT_TRUE(contains(sent[3], ",3,d.log,")) << sent[3];
  // Position 0 means that the name begins with a dot and the supplier's id.
  EXPECT_EQ(0u, sent[0].find(".KVT,"));
  for (const std::string& l : {newer, older, table, notes}) EXPECT_FALSE(linkExists(l)) << l;
  // The files were 0444 when announced. Once handed over they are writable again for owner and
  // group.
  for (const char* f : {"a.fits", "b.fits", "c.tfits", "d.log"})
    EXPECT_EQ(0664u, modeOf(dir_ / (std::string("inst/") + f))) << f;
}

TEST_F(PelnovemcTest, TheClosedLogIsShippedToTheServerAtTheNightChange) {
  ::setenv("TIMESTAMP_NOW", "2026-12-18T11:59:00", 1);
  // Built one minute before noon, so its log still belongs to the night that began the day before.
  supplier();
  const std::string first = RCPW::currentLogFile();
  ::setenv("TIMESTAMP_NOW", "2026-12-18T12:00:30", 1);
  // No call asks for a new log file. Logging one line after the clock has passed noon is all the
  // test does to bring on the change.
  log_message("%s: the night turns", NAME);
  const std::string shipped = dir_ / "quz/PELNOVEMC-wshost-KVT.2026-12-17";
  // The wait allows for a copy that arrives only after log_message has returned.
  ASSERT_TRUE(testsupport::waitFor([&] { return linkExists(shipped); }, std::chrono::seconds(5)))
      << log();
  EXPECT_NE(first, RCPW::currentLogFile());
  // The closing line must be in the shipped copy, which shows that the log was sent after it was
  // finished and not before.
  EXPECT_TRUE(contains(testsupport::readFile(shipped), "Closing the current log file"));
}

TEST_F(PelnovemcTest, CommandLine) {
  std::string out;
  // Seven characters, one more than the limit.
  EXPECT_NE(0, testsupport::runProgram({PELNOVEMC_PROGRAM, "-id", "ABCDEFG"}, "", &out));
  EXPECT_TRUE(contains(out, "The id string should not exceed 6 characters in lenght")) << out;
  EXPECT_NE(0, testsupport::runProgram({PELNOVEMC_PROGRAM, "-id"}, "", &out));
  EXPECT_TRUE(contains(out, "\nUsage: pelnovemc [command_line_option]*\n")) << out;
  // The version option ends the run with success before the unknown option behind it is looked at.
  // The exact comparison below also excludes any further output.
  EXPECT_EQ(0, testsupport::runProgram({PELNOVEMC_PROGRAM, "-version", "-", "-bad"}, "", &out));
  EXPECT_EQ("pelnovemc: version: 4.3.7\n", out);
  // A lower-case id is written in upper case in the task name.
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "pel.out";
  o.workingDirectory = dir_.path();
  testsupport::ChildProcess p({PELNOVEMC_PROGRAM, "-quzdata", dir_ / "data", "-polldir",
                               dir_ / "pickup", "-logpath", dir_ / "log", "-id", "abc"},
                              o);
  // The pid file carries the task name, so its appearance shows both that the program started and
  // that "abc" became "ABC".
  ASSERT_TRUE(testsupport::waitFor([&] {
    return linkExists(dir_ / "log/PELNOVEMC-wshost-ABC.pid");
  })) << testsupport::readFile(dir_ / "pel.out");
  p.stop();
}

// Without -baddir and BAD_DIR the bad directory is $QUZ_DATA, not the -quzdata value:
// here an absent $QUZ_DATA stops the start.
TEST_F(PelnovemcTest, TheBadDirectoryDefaultsToQuzDataFromTheEnvironment) {
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "pel.out";
  o.workingDirectory = dir_.path();
  o.environment["QUZ_DATA"] = dir_ / "nowhere";
  // A value inherited from the shell that runs the tests would otherwise take the place of the
  // default under test.
  o.unsetEnvironment = {"BAD_DIR"};
  testsupport::ChildProcess p(
      {PELNOVEMC_PROGRAM, "-quzdata", dir_ / "data", "-polldir", dir_ / "pickup", "-logpath", "-"},
      o);
  EXPECT_NE(0, p.wait(10000));
  const std::string out = testsupport::readFile(dir_ / "pel.out");
  EXPECT_TRUE(contains(out, "baddir is invalid")) << out;
  // The data directory from the command line was accepted, so the refusal concerns the bad
  // directory alone.
  EXPECT_FALSE(contains(out, "quzData is invalid")) << out;
}

// Both programs on one host and account: the archive file, the message file and the
// instrument's file would be one inode without the server's private copy.
TEST_F(PelnovemcTest, TheRoadFromThePickupDirectoryToASubscriber) {
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "quz.out";
  o.workingDirectory = dir_.path();
  // Its poll directory is the one QUZ_CONFIG names in SetUp, which is how the supplier started
  // below finds this server.
  testsupport::ChildProcess quz(
      {QUZ_PROGRAM, "-quzdata", dir_ / "data", "-polldir", dir_ / "quz", "-baddir", dir_ / "bad",
       "-logpath", dir_ / "log", "-verbose", "1"},
      o);
  // A subscriber's registration as its connect and SUBSCRIBE messages.
  auto put = [&](int seq, const std::string& suffix, const std::string& content) {
    // Written under another name and renamed, since the running server polls this directory and
    // must not read half a message. The first number in the name is the sequence.
    testsupport::writeFileAtomically(
        dir_ / ("quz/.rcp," + std::to_string(seq) + ",0,xxx,sub,QUZ-wshost." + suffix), content,
        0600);
  };
  // The connect message comes first, as it tells the server the subscriber's directory, where the
  // deliveries are awaited below.
  put(1, "ctrl", "sub\t" + ownUser() + "@wshost:" + (dir_ / "sub") + "\n");
  put(2, "plain", "SUBSCRIBE\ts3cret\t200\t1\t0\t0\t0\t*\t*\t*\t");
  testsupport::ChildProcess::Options po;
  po.outputPath = dir_ / "pel.out";
  po.workingDirectory = dir_.path();
  testsupport::ChildProcess pel({PELNOVEMC_PROGRAM, "-quzdata", dir_ / "data", "-polldir",
                                 dir_ / "pickup", "-logpath", dir_ / "log", "-verbose", "1"},
                                po);
  quztest::Frame f;
  // A quarter of a day is 06:00 UT. The night directory and the archive name are both computed
  // from this value, so they follow it if it changes.
  f.mjd = 61027.25;
  const std::string target = dir_ / "inst/frame.fits";
  ASSERT_EQ(0, quztest::writeFrame(target, f));
  ::chmod(target.c_str(), 0444);
  const std::string before = testsupport::readFile(target);
  // The link is made last. The supplier is already polling, and a link to a file that is still
  // writable would be removed instead of sent.
  ASSERT_EQ(0, ::symlink(target.c_str(), (dir_ / "pickup/frame.fits").c_str()));
  const std::string night = TimeStamp(f.mjd).getNight();
  const std::string archive =
      dir_ / ("data/" + night + "/KVT." + TimeStamp(f.mjd).getTimeStamp() + ".fits");
  // Three processes' work has to be finished: the instrument's file given back, the frame archived
  // and something delivered to the subscriber. No order among them is assumed.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return modeOf(target) == 0664 && linkExists(archive) &&
           !testsupport::entryNames(dir_ / "sub").empty();
  })) << testsupport::readFile(dir_ / "quz.out");
  // The archive is 0444 while the instrument's file is 0664. One inode has one mode, so the two
  // must be separate files.
  EXPECT_EQ(0444u, modeOf(archive));
  // The archived frame has gained keywords, yet the instrument's file must keep its bytes.
  EXPECT_EQ(before, testsupport::readFile(target));
  std::unique_ptr<FitsIO> fits(FitsIO::read(archive.c_str()));
  ASSERT_TRUE(fits);
  EXPECT_STREQ("frame.fits", fits->get("ORIGFILE"));
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/fitsverify", "-q", archive}, "", &out)) << out;
  pel.stop();
  quz.stop();
}

}  // namespace
