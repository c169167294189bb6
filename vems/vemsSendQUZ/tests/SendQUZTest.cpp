// The sender program as a child process and the library function in this process,
// against a server poll directory.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "RCPWTask.h"
#include "TempDir.h"
#include "VemsTestEnv.h"
#include "sendQUZ.h"

namespace {

using vemstest::contains;
using vemstest::ownUser;

// Gives each test its own directory tree: quz plays the server's poll directory, logs takes log
// files, and work holds the input frames and is where the program runs. Since config_ names quz as
// the destination, a test learns what was sent by listing that directory.
class SendQUZTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    ::mkdir((dir_ / "quz").c_str(), 0755);
    ::mkdir((dir_ / "logs").c_str(), 0755);
    ::mkdir((dir_ / "work").c_str(), 0755);
    config_ = ownUser() + "@wshost:" + (dir_ / "quz");
  }
  // Runs the program in dir/work; returns its exit code.
  int run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
          std::vector<std::string> unset = {}) {
    // The defaults are entered first, so that an entry in env can replace one of them, as the case
    // with a malformed QUZ_CONFIG does.
    testsupport::ChildProcess::Options o;
    o.outputPath = dir_ / "out";
    o.workingDirectory = dir_ / "work";
    o.environment = {{"HOST", "wshost"},
                     {"USER", ownUser()},
                     {"QUZ_CONFIG", config_},
                     {"PATH", std::string(RSH_STANDIN_BIN) + ":/usr/bin:/bin"}};
    for (auto& e : env) o.environment[e.first] = e.second;
    // These are removed unless the case sets them, so that the tester's own environment can't
    // change a result. A stray VEMS_ID, for one, would take the place of the default KVT.
    for (const char* u : {"VEMS_ID", "QUZ_LOG", "TIMESTAMP_NOW"})
      if (!env.count(u)) o.unsetEnvironment.push_back(u);
    for (auto& u : unset) o.unsetEnvironment.push_back(u);
    std::vector<std::string> argv = {SENDQUZ_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess p(argv, o);
    int rc = p.wait(20000);
    // The output is read only after the wait, when the program has written all it is going to
    // write.
    out_ = testsupport::readFile(dir_ / "out");
    return rc;
  }
  std::vector<std::string> delivered() const {
    std::vector<std::string> out;
    // The size test comes first because n.size() - 5 is unsigned and would wrap round for a
    // shorter name. A name that is nothing but ".bulk" is not counted.
    for (const std::string& n : testsupport::entryNames(dir_ / "quz"))
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".bulk") == 0) out.push_back(n);
    return out;
  }
  // Returns the full path, so the same frame can be given to the child program and to the library
  // call, whose working directories differ.
  std::string frame(const std::string& name) {
    const std::string path = dir_ / ("work/" + name);
    testsupport::writeFile(path, "SIMPLE  =  T", 0644);
    return path;
  }

  testsupport::TempDir dir_{"sendquz"};
  std::string config_;
  std::string out_;
};

TEST_F(SendQUZTest, CommandLines) {
  const std::string f = frame("a.fits");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool ok;
    std::string text;  // in the output, or in the delivered name when ok
  };
  // The good cases check how the two names are built: the id comes from -id, then VEMS_ID, then
  // KVT, and is put in upper case, so abc shows up as ABC. The bad cases each stop at a different
  // check, up to a missing file, which is noticed only when sending starts.
  const std::vector<Case> cases = {
      {{"-file", f, "-quzhost", "otherhost"},
       {},
       false,
       "the QUZ host should be the same as in " + config_ + ", not otherhost"},
      {{"-file", f}, {}, true, ",a.fits,PELNOVEMC-wshost-KVT,QUZ-wshost.bulk"},
      {{"-file", f, "-id", "abc"}, {}, true, ",PELNOVEMC-wshost-ABC,QUZ-wshost.bulk"},
      {{"-file", f}, {{"VEMS_ID", "ut4"}}, true, ",PELNOVEMC-wshost-UT4,"},
      {{"-file", f, "-quzid", "B"}, {}, true, ",PELNOVEMC-wshost-KVT,QUZ-wshost-B.bulk"},
      {{"-file", f, "-id", "ABCDEFG"},
       {},
       false,
       "The id string should not exceed 6 characters in lenght"},
      {{"-file", f},
       {{"QUZ_CONFIG", "nonsense"}},
       false,
       "$QUZ_CONFIG should have the format user@host:dir, not nonsense"},
      {{"-quzhost", "wshost"},
       {},
       false,
       "sendQUZ: filename to be transferred missed (use -file option)"},
      {{"-file"}, {}, false, "\nUsage: sendQUZ -file <filename>\n     [-supply <user@host:dir>]"},
      {{"-file", dir_ / "work/missing.fits"},
       {},
       false,
       "Can't stat: " + (dir_ / "work/missing.fits")},
  };
  for (const Case& c : cases) {
    // The poll directory is emptied before each case, because a good case expects exactly one
    // delivered file and a bad one expects none.
    for (const std::string& n : testsupport::entryNames(dir_ / "quz"))
      ::unlink((dir_ / ("quz/" + n)).c_str());
    const int rc = run(c.args, c.env);
    // The last argument serves as a label that tells which case failed.
    const std::string what = c.args.empty() ? "" : c.args.back();
    if (c.ok) {
      EXPECT_EQ(0, rc) << what << out_;
      const std::vector<std::string> sent = delivered();
      // An assertion rather than an expectation, since the next line reads sent[0].
      ASSERT_EQ(1u, sent.size()) << what << out_;
      EXPECT_TRUE(contains(sent[0], c.text)) << sent[0];
    } else {
      EXPECT_NE(0, rc) << what;
      EXPECT_TRUE(contains(out_, c.text)) << what << ": " << out_;
      // A refused command line must leave nothing behind on the server side, besides giving a
      // message and a nonzero status.
      EXPECT_TRUE(delivered().empty()) << what;
    }
  }
}

TEST_F(SendQUZTest, VersionFirstNeedsNoFile) {
  // The program returns at -version, so neither the unknown -bogus nor the lack of -file is
  // reported.
  EXPECT_EQ(0, run({"-version", "x", "-bogus"}));
  EXPECT_EQ("sendQUZ: version: VEMS-4_3_7beta1\n", out_);
}

TEST_F(SendQUZTest, SupplyNamesTheServerAccount) {
  const std::string f = frame("s.fits");
  // With QUZ_CONFIG taken away, the account can come only from -supply, which the program puts
  // into its own environment before reading it back.
  EXPECT_EQ(0, run({"-supply", config_, "-file", f}, {}, {"QUZ_CONFIG"})) << out_;
  EXPECT_EQ(1u, delivered().size()) << out_;
  // "nouser" has no @ sign, so scanAccount fails and the usage is printed.
  EXPECT_NE(0, run({"-supply", "nouser", "-file", f}, {}, {"QUZ_CONFIG"}));
  EXPECT_TRUE(contains(out_, "\nUsage: sendQUZ")) << out_;
}

TEST_F(SendQUZTest, LogLocations) {
  const std::string f = frame("l.fits");
  // Three forms of -logname are tried: a dash sends the log to standard output, a plain name lands
  // in the working directory, and a full path is used as it stands. Verbosity 1 is given so that
  // the "sending file" line is written.
  EXPECT_EQ(0, run({"-file", f, "-verbose", "1", "-logname", "-"}));
  EXPECT_TRUE(contains(out_, "PELNOVEMC-wshost-KVT: sending file l.fits")) << out_;
  EXPECT_EQ(0, run({"-file", f, "-verbose", "1", "-logname", "send.log"}));
  EXPECT_TRUE(contains(testsupport::readFile(dir_ / "work/send.log"), "sending file l.fits"));
  EXPECT_EQ(0, run({"-file", f, "-verbose", "1", "-logname", dir_ / "logs/path.log"}));
  EXPECT_TRUE(contains(testsupport::readFile(dir_ / "logs/path.log"), "sending file l.fits"));
}

TEST_F(SendQUZTest, TheFunctionSendsAReadOnlyBulkMessageWithACleanName) {
  ::setenv("HOST", "wshost", 1);
  ::setenv("USER", ownUser().c_str(), 1);
  ::setenv("QUZ_CONFIG", config_.c_str(), 1);
  ::unsetenv("QUZ_LOG");
  ::unsetenv("VEMS_ID");
  // The blank, the dollar sign and the semicolon should each become an underscore in the delivered
  // name, giving odd_name__x.fits.
  const std::string f = frame("odd name$;x.fits");
  // Four calls that must fail: a null id, an id of seven characters, a null host and a file that
  // does not exist. The empty poll directory checked below proves that none of them sent anything.
  EXPECT_NE(0, sendQUZ(f.c_str(), nullptr, "wshost", "-", 0));
  EXPECT_NE(0, sendQUZ(f.c_str(), "ABCDEFG", "wshost", "-", 0));
  EXPECT_NE(0, sendQUZ(f.c_str(), "ab", nullptr, "-", 0));
  EXPECT_NE(0, sendQUZ((dir_ / "work/none.fits").c_str(), "ab", "wshost", "-", 0));
  RCPWTask::clearTasks();
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(0, sendQUZ(f.c_str(), "ab", "wshost", (dir_ / "logs/fn.log").c_str(), 1));
  RCPWTask::clearTasks();
  const std::vector<std::string> sent = delivered();
  ASSERT_EQ(1u, sent.size());
  // Position 0 means that the delivered name starts with the id, in upper case although "ab" was
  // passed.
  EXPECT_EQ(0u, sent[0].find(".AB,")) << sent[0];
  EXPECT_TRUE(contains(sent[0], ",odd_name__x.fits,PELNOVEMC-")) << sent[0];
  EXPECT_TRUE(contains(sent[0], "-AB,QUZ-wshost.bulk")) << sent[0];
  struct stat st;
  ASSERT_EQ(0, ::stat((dir_ / ("quz/" + sent[0])).c_str(), &st));
  // The mask drops the file type and keeps the permission bits. The frame was written with 0644,
  // so 0444 shows that the delivered copy does not simply take over the source's mode.
  EXPECT_EQ(0444u, st.st_mode & 07777);
}

}  // namespace
