// One stand-in database, one stand-in archive server and one agent per test
// process, for the tests that drive the tasks' start-up and passes directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AgentTestSupport.h"
#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "MsgQueue.h"
#include "RepReqMsg.h"
#include "RepAgent.h"
#include "TempDir.h"

namespace testsupport {

class TasksEnv : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static TasksEnv& get();
  testsupport::DbServer& db() { return *db_; }
  KesmoServerProcess& kesmo() { return *kesmo_; }
  RepAgent& agent() { return *agent_; }
  const std::string& root() const { return dir_->path(); }
  std::string targetDir() const { return dir_->path() + "/target"; }
  std::string fetchDir() const { return targetDir() + "/.REP_AGENT_MU_FC"; }
  std::string reportDir() const { return dir_->path() + "/reports"; }
  // Loads a further INI file over the agent's (the properties keep one set per
  // process: later files replace the values they name).
  void overrideSettings(const IniSections& sections);

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
  std::unique_ptr<testsupport::DbServer> db_;
  std::unique_ptr<KesmoServerProcess> kesmo_;
  std::unique_ptr<RepAgent> agent_;
  int overrides_ = 0;
};

}  // namespace testsupport
