// The on-line archive road as child processes for the subscribers' tests: the server
// quz in its own directories, a subscriber program started with the server's account,
// and sendQUZ delivering files. One private tree and environment per test.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "VemsTestEnv.h"
#include "WaitFor.h"

namespace roadtest {

using vemstest::contains;
using vemstest::ownUser;

// Does not follow the link, so one that leads nowhere also counts; plain files and directories
// count too.
inline bool linkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// SetUp only prepares the tree and the environment; each test starts the programs it needs. env_
// is handed over when a child's options are built, so a test must change it before the start.
class QuzRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(002);
    for (const char* d :
         {"data", "quzpoll", "bad", "log", "inst", "sub", "subpoll", "backlog", "work", "subbad"})
      ::mkdir((dir_ / d).c_str(), 0755);
    testsupport::writeFile(dir_ / "passwd", "s3cret\n", 0600);
    // QUZ_LOG is the directory that both programs also get as -logpath, so a lookup table appears
    // among the logs. The first directory in PATH wins over the system's for programs of the same
    // name.
    env_ = {{"HOST", "wshost"},
            {"USER", ownUser()},
            {"QUZ_LOG", dir_ / "log"},
            {"QUZ_PASSWD_FILE", dir_ / "passwd"},
            {"QUZ_CONFIG", account()},
            {"STANDIN_DOWN_HOSTS", dir_ / "down-hosts"},
            {"PATH", std::string(RSH_STANDIN_BIN) + ":/usr/bin:/bin"}};
  }
  void TearDown() override {
    // The subscriber stops before the server it is connected to. Either may be null, as in a test
    // that starts neither.
    if (subscriber_) subscriber_->stop();
    if (quz_) quz_->stop();
  }

  // Has the form user@host:/dir that -subscribe takes; the directory is the server's own -polldir.
  std::string account() const { return ownUser() + "@wshost:" + (dir_ / "quzpoll"); }

  testsupport::ChildProcess::Options options(const std::string& out) const {
    testsupport::ChildProcess::Options o;
    o.outputPath = dir_ / out;
    o.workingDirectory = dir_ / "work";
    o.environment = env_;
    // Taken out so that settings of the shell running the tests cannot change the outcome.
    o.unsetEnvironment = {"VEMS_ID", "TIMESTAMP_NOW", "QUZ_DATA", "BAD_DIR", "DSQUERY"};
    return o;
  }
  // Returns without waiting for the server to be ready; tests wait for a line in its log.
  void startQuz() {
    quz_.reset(new testsupport::ChildProcess(
        {QUZ_PROGRAM, "-quzdata", dir_ / "data", "-polldir", dir_ / "quzpoll", "-baddir",
         dir_ / "bad", "-logpath", dir_ / "log", "-verbose", "2"},
        options("quz.out")));
  }
  // The subscriber with the server's account; waits until the server has registered it.
  void startSubscriber(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program,          "-subscribe", account(),   "-polldir",
                                     dir_ / "subpoll", "-logpath",   dir_ / "log"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Returns once the child is started; tests then wait with quzLogHas until the subscriber's
    // name is in the server's log. For a restart they stop the old child first.
    subscriber_.reset(new testsupport::ChildProcess(argv, options("sub.out")));
  }
  bool quzLogHas(const std::string& text) const { return contains(logs("QUZ-wshost"), text); }
  // Every log file whose name begins with prefix, joined.
  std::string logs(const std::string& prefix) const {
    std::string all;
    for (const std::string& n : testsupport::entryNames(dir_ / "log"))
      if (n.compare(0, prefix.size(), prefix) == 0 && n.find(".pid") == std::string::npos)
        all += testsupport::readFile(dir_ / ("log/" + n));
    return all;
  }
  std::string diagnostics() const {
    std::string text = "--- quz\n" + logs("QUZ") + "--- subscriber output\n";
    // The output file may not exist yet. An exception here would hide the failure being reported.
    try {
      text += testsupport::readFile(dir_ / "sub.out");
    } catch (...) {
    }
    for (const std::string& n : testsupport::entryNames(dir_ / "log"))
      if (n.compare(0, 3, "QUZ") != 0 && n.find(".pid") == std::string::npos)
        text += "--- " + n + "\n" + testsupport::readFile(dir_ / ("log/" + n));
    return text;
  }
  // Runs sendQUZ to its end and returns its exit status. The default id is also the start of the
  // archive names, "KVT.", that the tests expect.
  int send(const std::string& path, const std::string& id = "KVT") {
    testsupport::ChildProcess p({SENDQUZ_PROGRAM, "-file", path, "-id", id, "-logname", "-"},
                                options("send.out"));
    return p.wait(20000);
  }

  // Declared first and so destroyed last, after the process objects that use its paths.
  testsupport::TempDir dir_{"quzroad"};
  std::map<std::string, std::string> env_;
  std::unique_ptr<testsupport::ChildProcess> quz_;
  std::unique_ptr<testsupport::ChildProcess> subscriber_;
};

}  // namespace roadtest
