// A private world for one server in the test's own process: data, poll, bad and log
// directories, a password file, the rcp and rsh stand-ins first on PATH, and helpers
// that drop message files into the server's poll directory as its peers would (written
// aside, then renamed) and run one poll pass.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "QUZ.h"
#include "QuzClient.h"
#include "QuzTestFrame.h"
#include "RCPWTask.h"
#include "TempDir.h"
#include "VemsTestEnv.h"
#include "WaitFor.h"

namespace quztest {

using vemstest::contains;
using vemstest::ownUser;

struct ServerOptions {
  const char* id = nullptr;
  const char* checkCommand = nullptr;
  bool logdb = false;
  int verbose = 2;
};

class QuzFixture : public ::testing::Test {
 protected:
  static constexpr const char* NAME = "QUZ-wshost";

  void SetUp() override {
    ::umask(002);
    vemstest::setWorkstationEnv(dir_ / "log", dir_ / "down-hosts", RSH_STANDIN_BIN);
    ::unsetenv("QUZ_CONFIG");
    for (const char* d : {"data", "poll", "bad", "log", "inst", "clients"}) makeDir(d);
    testsupport::writeFile(dir_ / "passwd", "s3cret\n", 0600);
    ::setenv("QUZ_PASSWD_FILE", (dir_ / "passwd").c_str(), 1);
  }
  void TearDown() override {
    quz_.reset();
    RCPWTask::clearTasks();
    RCPW::setUsePthreads(false);
  }

  std::string makeDir(const std::string& name) {
    const std::string path = dir_ / name;
    ::mkdir(path.c_str(), 0755);
    return path;
  }

  QUZ& server(const ServerOptions& o = ServerOptions()) {
    quz_.reset();
    RCPWTask::clearTasks();
    quz_.reset(new QUZ(NAME, o.id, nullptr, nullptr, (dir_ / "data").c_str(),
                       (dir_ / "poll").c_str(), o.verbose, 400, (dir_ / "log").c_str(),
                       o.checkCommand, (dir_ / "bad").c_str(), o.logdb, NAME, true, "*", "*",
                       ALLFILES));
    EXPECT_EQ(0, quz_->status()) << log();
    return *quz_;
  }

  std::string log() const {
    try {
      return testsupport::readFile(RCPW::currentLogFile());
    } catch (...) {
      return "";
    }
  }
  bool logHas(const std::string& text) const { return contains(log(), text); }

  // A message file from `from`, put into place in one rename.
  std::string drop(const std::string& from, const std::string& id, int type,
                   const std::string& file, const std::string& suffix, const std::string& content) {
    const std::string name = "." + id + "," + std::to_string(seq_++) + "," + std::to_string(type) +
                             "," + file + "," + from + "," + NAME + "." + suffix;
    testsupport::writeFileAtomically(dir_ / ("poll/" + name), content, 0644);
    return dir_ / ("poll/" + name);
  }
  void text(const std::string& from, const std::string& content) {
    drop(from, "rcp", 0, "xxx", "plain", content);
  }
  // The peer's connect message: its account and poll directory.
  std::string connect(const std::string& from) {
    const std::string dir = makeDir("clients/" + from);
    drop(from, "rcp", 0, "xxx", "ctrl", from + "\t" + ownUser() + "@wshost:" + dir + "\n");
    return dir;
  }
  // A bulk message of a file written elsewhere and linked into the poll directory.
  std::string deliver(const std::string& from, const std::string& id, int type,
                      const std::string& file, const std::string& source) {
    const std::string name = "." + id + "," + std::to_string(seq_++) + "," + std::to_string(type) +
                             "," + file + "," + from + "," + NAME + ".bulk";
    const std::string path = dir_ / ("poll/" + name);
    EXPECT_EQ(0, ::link(source.c_str(), path.c_str())) << source;
    return path;
  }
  std::string frame(const std::string& name, const Frame& f) {
    const std::string path = dir_ / ("inst/" + name);
    EXPECT_EQ(0, writeFrame(path, f));
    ::chmod(path.c_str(), 0444);
    return path;
  }
  static std::string subscribeText(int priority, int fileType, const std::string& where = "*",
                                   int backlog = 0, const std::string& since = "*",
                                   const std::string& to = "*", int compress = 0, int slave = 0) {
    return "SUBSCRIBE\ts3cret\t" + std::to_string(priority) + "\t" + std::to_string(fileType) +
           "\t" + std::to_string(compress) + "\t" + std::to_string(backlog) + "\t" +
           std::to_string(slave) + "\t" + where + "\t" + since + "\t" + to + "\t";
  }
  // One pass of the server's poll.
  int pass() {
    int n = 0;
    quz_->read(n);
    return n;
  }
  std::vector<std::string> clientNames() const {
    std::vector<std::string> names;
    for (const QuzClient* c : quz_->clients()) names.push_back(c->name().data());
    return names;
  }
  // The texts a client received, in the order sent, and the names of its bulk messages.
  std::vector<std::string> texts(const std::string& client) const {
    std::vector<std::pair<long, std::string>> found;
    const std::string dir = dir_ / ("clients/" + client);
    for (const std::string& n : testsupport::entryNames(dir)) {
      if (n.size() < 6 || n.compare(n.size() - 6, 6, ".plain") != 0) continue;
      found.emplace_back(std::atol(n.c_str() + n.find(',') + 1),
                         testsupport::readFile(dir + "/" + n));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }
  std::vector<std::string> bulks(const std::string& client) const {
    std::vector<std::string> out;
    for (const std::string& n : testsupport::entryNames(dir_ / ("clients/" + client)))
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".bulk") == 0) out.push_back(n);
    return out;
  }
  bool hasText(const std::string& client, const std::string& part) const {
    for (const std::string& t : texts(client))
      if (contains(t, part)) return true;
    return false;
  }

  testsupport::TempDir dir_{"quztest"};
  std::unique_ptr<QUZ> quz_;
  int seq_ = 1;
};

}  // namespace quztest
