// Construction of a server client: $QUZ_CONFIG, the remote copy test, the directory
// checks and the password file.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include "VEMCFixture.h"
#include "WaitFor.h"

namespace {

using vemstest::ClientOptions;

class VEMCConstructionTest : public vemstest::VEMCFixture {};

// One faulty setting and the text it must leave in the log. A config beginning with "@" is
// completed by the loop with the user in front and the server's directory behind: "@wshost"
// becomes user@wshost:directory.
struct ConfigCase {
  const char* what;
  const char* config;  // null: unset; "@QUZ" stands for the server's poll directory
  const char* downHost;
  const char* expect;
};

TEST_F(VEMCConstructionTest, QuzConfigAndRemoteCopyTestTable) {
  const std::string user = vemstest::ownUser();
  const ConfigCase cases[] = {
      {"unset", nullptr, nullptr, "the environment variable $QUZ_CONFIG is not set"},
      {"unparsable", "nohostpart", nullptr, "bad rcp string"},
      {"other host", "@otherhost", nullptr, "wshost given as quz host is not consistent with "},
      {"host down", "@wshost", "wshost", "can't use \""},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string config;
    if (c.config == nullptr) {
      ::unsetenv("QUZ_CONFIG");
    } else if (c.config[0] == '@') {
      config = user + c.config + ":" + quz_;
      ::setenv("QUZ_CONFIG", config.c_str(), 1);
    } else {
      ::setenv("QUZ_CONFIG", c.config, 1);
    }
    // Written for every row, also when empty, so that a host marked down in one row does not stay
    // down in the next.
    testsupport::writeFile(dir_ / "down-hosts", c.downHost ? std::string(c.downHost) + "\n" : "");
    // The object is returned even when construction failed, so its status and the log can still be
    // examined.
    vemstest::TestVEMC* v = makeClient();
    EXPECT_NE(0, v->status());
    EXPECT_TRUE(logHas(c.expect)) << log();
  }
  // These two lines belong to the last row, where the string is well formed but the copy test
  // cannot reach the host.
  EXPECT_TRUE(logHas("\" as rcp_string")) << log();
  EXPECT_TRUE(logHas("No route to host")) << log();
  EXPECT_NE(0, ::access((dir_ / ".test.tmp").c_str(), F_OK)) << "test file removed";
}

TEST_F(VEMCConstructionTest, RemoteCopyTestCopiesRemovesAndLeavesUmask002) {
  ::umask(077);
  vemstest::TestVEMC& v = client();
  EXPECT_STREQ("QUZ-wshost", v.quzName());
  EXPECT_STREQ("s3cret", v.passwordText().c_str());
  // The mask can be read just by setting a new one, so it is set to 0 for a moment and put back.
  const mode_t old = ::umask(0);
  ::umask(old);
  EXPECT_EQ(002u, old);
  // The copy test leaves a file in the server's directory for a short time, and a leftover would
  // look like an incoming message.
  EXPECT_TRUE(testsupport::entryNames(quz_).empty()) << "the remote copy was removed";
  EXPECT_NE(0, ::access(".test.tmp", F_OK));
}

// Each client makes a test file of its own: one under the old fixed name (here a
// planted link) is neither followed nor removed.
TEST_F(VEMCConstructionTest, RemoteCopyTestUsesAFileOfItsOwn) {
  const std::string victim = dir_ / "victim";
  testsupport::writeFile(victim, "keep");
  // A relative name, because the copy test makes its file in the working directory.
  ASSERT_EQ(0, ::symlink(victim.c_str(), ".test.tmp"));
  vemstest::TestVEMC& v = client();
  EXPECT_EQ(0, v.status()) << log();
  EXPECT_EQ("keep", testsupport::readFile(victim));
  struct stat st;
  // lstat() succeeds on the link itself and so shows that it was not removed.
  EXPECT_EQ(0, ::lstat(".test.tmp", &st));
  ::unlink(".test.tmp");
}

// Clients started at once in one working directory (a slow remote copy makes their
// copy tests overlap) must not remove each other's test file.
TEST_F(VEMCConstructionTest, ClientsStartedAtOnceInOneDirectoryAllPassTheCopyTest) {
  const std::string bin = makeDir("slowbin");
  // Waits 0.3 seconds and then runs the usual rcp with the same arguments, so the copy still
  // succeeds but takes long enough to overlap.
  testsupport::writeFile(
      bin + "/rcp", std::string("#!/bin/sh\nsleep 0.3\nexec ") + RSH_STANDIN_BIN + "/rcp \"$@\"\n",
      0755);
  ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  std::vector<pid_t> children;
  // The starts lie 0, 150, 300 and 450 ms after the fork, and a copy takes at least 300 ms, so
  // each client after the first begins while its predecessor is still copying.
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports its result as exit code and leaves by _exit(), so neither the remaining
    // tests nor the parent's cleanup run in it.
    if (pid == 0) {
      ::usleep(static_cast<useconds_t>(i) * 150000);  // each starts while another copies
      ClientOptions o;
      const std::string name = "quzSubscribe-wshost-" + std::to_string(i);
      o.name = name.c_str();
      ::_exit(makeClient(o)->status() == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    // WNOHANG keeps a hanging child from blocking the test: waitpid() returns 0 until the child
    // has ended, and waitFor() gives up after its limit.
    const bool ended =
        testsupport::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    // Killed and then waited for, so that no child outlives the test or remains as a zombie.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    // status holds a normal result just when the child ended by itself, so ended is tested first.
    // A child killed by a signal also counts as failed.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  EXPECT_EQ(0, failed) << log();
}

// The shell must never read the configured directory: a name with quotes and a
// command substitution is copied into and removed from exactly that directory.
TEST_F(VEMCConstructionTest, RemoteCopyTestQuotesTheConfiguredDirectory) {
  const std::string odd = makeDir("it's $(touch pwned) dir");
  ::setenv("QUZ_CONFIG", (vemstest::ownUser() + "@wshost:" + odd).c_str(), 1);
  vemstest::TestVEMC& v = client();
  EXPECT_EQ(0, v.status()) << log();
  // A shell that evaluated the directory name would have created this file.
  EXPECT_NE(0, ::access((dir_ / "pwned").c_str(), F_OK));
  EXPECT_TRUE(testsupport::entryNames(odd).empty());
  EXPECT_TRUE(logHas("if rcp -p '.test.")) << log();
  EXPECT_TRUE(logHas(";              then rsh ")) << log();
}

TEST_F(VEMCConstructionTest, ASlowRemoteCopyIsStoppedAtTheLimit) {
  const std::string bin = makeDir("slowbin");
  // exec puts sleep in the place of the shell, so stopping this process leaves no sleep behind.
  testsupport::writeFile(bin + "/rcp", "#!/bin/sh\nexec sleep 30\n", 0755);
  ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  // Must come before the client is built, because construction itself runs the remote copy.
  VEMC::setTimeOuts(5, 60, 1);
  const auto start = std::chrono::steady_clock::now();
  vemstest::TestVEMC* v = makeClient();
  EXPECT_NE(0, v->status());
  // 15 seconds leave room for a slow machine and still lie well below the 30 of the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(logHas("can't use \"")) << log();
}

TEST_F(VEMCConstructionTest, EveryDirectoryCheckIsReportedInOneRun) {
  const std::string file = dir_ / "plainfile";
  testsupport::writeFile(file, "x");
  // Each directory lacks one permission: 0555 has no write, 0333 no read and 0666 no execute bit.
  // The modes are set back at the end so that the directories can be listed and removed.
  const std::string noWrite = makeDir("nowrite"), noRead = makeDir("noread"),
                    noExec = makeDir("noexec");
  ::chmod(noWrite.c_str(), 0555);
  ::chmod(noRead.c_str(), 0333);
  ::chmod(noExec.c_str(), 0666);
  // Built directly to pass four bad directories at once: a missing one, a plain file, one without
  // write and one without read permission. The poll directory stays valid as a control.
  vemstest::TestVEMC* v = new vemstest::TestVEMC(
      "quzSubscribe-wshost", SUBSCRIBER, "KWC", "wshost", nullptr, (dir_ / "missing").c_str(),
      poll_.c_str(), file.c_str(), 2, 200, noWrite.c_str(), "../self.log", noRead.c_str(), false,
      false, nullptr, nullptr, FITSFRAME, nullptr, 0, 0);
  client_.reset(v);
  EXPECT_NE(0, v->status());
  // The log name "../self.log" leads out of the unwritable directory into dir_, so the reports can
  // be written although the log path itself is refused.
  const std::string text = readFile(dir_ / "self.log");
  for (const std::string& e :
       {std::string("Cannot stat the directory ") + (dir_ / "missing"),
        std::string("quzData is invalid"), "The file " + file + " is not a directory",
        std::string("backlogdir is invalid"), "The directory " + noWrite + " is not writable",
        std::string("logpath is invalid"), "The directory " + noRead + " is not readable",
        std::string("baddir is invalid")})
    EXPECT_NE(std::string::npos, text.find(e)) << e << "\n" << text;
  // The valid directory must not be named, or the messages would not tell which setting is wrong.
  EXPECT_EQ(std::string::npos, text.find("polldir is invalid"));
  // Destroyed first because the next client is created before reset(v) could release the old one,
  // and two would then exist at once.
  client_.reset();
  v = new vemstest::TestVEMC("quzSubscribe-wshost", SUBSCRIBER, "KWC", "wshost", nullptr,
                             data_.c_str(), poll_.c_str(), noExec.c_str(), 2, 200,
                             dir_.path().c_str(), "self.log", bad_.c_str(), false, false, nullptr,
                             nullptr, FITSFRAME, nullptr, 0, 0);
  client_.reset(v);
  EXPECT_NE(0, v->status());
  EXPECT_TRUE(logHas("The directory " + noExec + " is not executable")) << log();
  ::chmod(noRead.c_str(), 0755);
  ::chmod(noExec.c_str(), 0755);
  ::chmod(noWrite.c_str(), 0755);
}

TEST_F(VEMCConstructionTest, APasswordFileOthersCanReadIsRefused) {
  ::chmod((dir_ / "passwd").c_str(), 0644);
  // The mode was opened to group and others beforehand, because the password file is read during
  // construction.
  vemstest::TestVEMC* v = makeClient();
  EXPECT_NE(0, v->status());
  EXPECT_TRUE(logHas("password file " + (dir_ / "passwd") + " refused")) << log();
  EXPECT_FALSE(logHas("s3cret")) << "never logged";
}

TEST_F(VEMCConstructionTest, AServerWithoutUpstreamNeedsNoQuzConfig) {
  ::unsetenv("QUZ_CONFIG");
  ClientOptions o;
  // A server task with a null server host has nothing above it to connect to, so the missing
  // QUZ_CONFIG is no error and quzName() stays null.
  o.type = QUZTASK;
  o.quzHost = nullptr;
  o.name = "QUZ-wshost";
  vemstest::TestVEMC& v = client(o);
  EXPECT_EQ(nullptr, v.quzName());
  EXPECT_STREQ(TimeStamp().getNight(), v.ingestNight());
}

}  // namespace
