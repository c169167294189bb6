// A private world for one RCPW: host and user names, a poll directory, a log
// directory, the rcp and rsh stand-ins first on PATH. One RCPW per process: each
// test is its own process under CTest.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "RCPW.h"
#include "TempDir.h"
#include "VemsTestEnv.h"

namespace vemstest {

class VemsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(002);  // as on the archive machines
    setWorkstationEnv(dir_.path(), dir_ / "down-hosts", RSH_STANDIN_BIN);
    ::unsetenv("QUZ_CONFIG");
    poll_ = makeDir("poll");
    peer_ = makeDir("peer");
  }
  void TearDown() override {
    task_.reset();
    RCPWTask::clearTasks();
  }

  std::string makeDir(const std::string& name) {
    std::string path = dir_ / name;
    ::mkdir(path.c_str(), 0755);
    return path;
  }

  // The task "self" logging into dir_/self.log.
  template <class Task = RCPW>
  Task& start(int verbose = 2, int daemon = 0, const char* name = "self") {
    auto* task = new Task(name, poll_.c_str(), verbose, dir_.path().c_str(), "self.log", 0, daemon);
    task_.reset(task);
    return *task;
  }

  std::string log() const {
    try {
      return testsupport::readFile(dir_ / "self.log");
    } catch (...) {
      return "";
    }
  }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  testsupport::TempDir dir_{"vemstest"};
  std::string poll_, peer_;
  std::unique_ptr<RCPW> task_;
};

}  // namespace vemstest
