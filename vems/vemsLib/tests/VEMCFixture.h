// A private world for one server client: data, backlog and bad roots, a password
// file, $QUZ_CONFIG naming the server's poll directory "quz" on the own host, and the
// current directory inside the test's directory (the remote copy test writes there).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "VEMC.h"
#include "VemsFixture.h"

namespace vemstest {

// Records the client's waits instead of sleeping them.
class TestVEMC : public VEMC {
 public:
  using VEMC::VEMC;
  int retryWait(unsigned seconds) override {
    waits.push_back(seconds);
    if (onWait) onWait(seconds);
    return 0;
  }
  int writeReqFileNum(int num) override {
    requested.push_back(num);
    return 0;
  }
  void dropBadRoot() {
    std::free(baddir_);
    baddir_ = nullptr;
  }
  const std::string& passwordText() const { return password(); }
  SybaseConnection& db() { return myDbase_; }

  std::vector<unsigned> waits;
  std::vector<int> requested;
  std::function<void(unsigned)> onWait;
};

struct ClientOptions {
  const char* name = "quzSubscribe-wshost";
  TaskType type = SUBSCRIBER;
  const char* quzHost = "wshost";
  bool backlog = false;
  const char* since = nullptr;
  const char* to = nullptr;
  const char* where = nullptr;
  FileType fileType = FITSFRAME;
  int verbose = 2;
  bool logdb = false;
  std::string dataRoot;  // empty: the fixture's
};

class VEMCFixture : public VemsFixture {
 protected:
  void SetUp() override {
    VemsFixture::SetUp();
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
    data_ = makeDir("data");
    backlog_ = makeDir("backlog");
    bad_ = makeDir("bad");
    quz_ = makeDir("quz");
    testsupport::writeFile(dir_ / "passwd", "s3cret\n", 0600);
    ::setenv("QUZ_PASSWD_FILE", (dir_ / "passwd").c_str(), 1);
    ::setenv("QUZ_CONFIG", (ownUser() + "@wshost:" + quz_).c_str(), 1);
    VEMC::setTimeOuts(5, 60, 60);
  }
  void TearDown() override {
    client_.reset();
    VemsFixture::TearDown();
    if (!oldCwd_.empty()) (void)::chdir(oldCwd_.c_str());
  }

  TestVEMC* makeClient(const ClientOptions& o = ClientOptions()) {
    client_.reset();
    const std::string data = o.dataRoot.empty() ? data_ : o.dataRoot;
    client_.reset(new TestVEMC(o.name, o.type, "KWC", o.quzHost, nullptr, data.c_str(),
                               poll_.c_str(), backlog_.c_str(), o.verbose, 200, dir_.path().c_str(),
                               "self.log", bad_.c_str(), o.logdb, o.backlog, o.since, o.to,
                               o.fileType, o.where, 0, 0));
    return client_.get();
  }
  TestVEMC& client(const ClientOptions& o = ClientOptions()) {
    TestVEMC* c = makeClient(o);
    EXPECT_EQ(0, c->status()) << log();
    return *c;
  }

  // The texts the client left in the server's poll directory, in the order sent.
  std::vector<std::string> sentTexts(const std::string& suffix = ".plain") const {
    std::vector<std::pair<long, std::string>> found;
    for (const std::string& name : testsupport::entryNames(quz_)) {
      if (name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const size_t comma = name.find(',');
      found.emplace_back(std::atol(name.c_str() + comma + 1), readFile(quz_ + "/" + name));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> texts;
    for (auto& f : found) texts.push_back(f.second);
    return texts;
  }
  static std::string readFile(const std::string& path) {
    try {
      return testsupport::readFile(path);
    } catch (...) {
      return "";
    }
  }
  // Drops a message file from the server into the client's poll directory.
  std::string dropMessage(const std::string& id, int type, const std::string& file,
                          const std::string& content, const std::string& suffix,
                          const std::string& to = "quzSubscribe-wshost") {
    static int seq = 1;
    const std::string path = poll_ + "/." + id + "," + std::to_string(seq++) + "," +
                             std::to_string(type) + "," + file + ",QUZ-wshost," + to + "." + suffix;
    testsupport::writeFile(path, content, 0644);
    return path;
  }

  std::string oldCwd_;
  std::string data_, backlog_, bad_, quz_;
  std::unique_ptr<TestVEMC> client_;
};

}  // namespace vemstest
