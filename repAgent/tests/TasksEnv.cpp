#include "TasksEnv.h"

#include <boost/program_options.hpp>
#include <filesystem>

#include "ZelProperties.h"

namespace testsupport {

namespace {
TasksEnv* theEnv = nullptr;
// Registered at load time: gtest_main owns main().
const bool registered = [] {
  // Google Test takes ownership of a registered environment and deletes it, so this pointer must
  // not be deleted here.
  theEnv = new TasksEnv;
  ::testing::AddGlobalTestEnvironment(theEnv);
  return true;
}();
}  // namespace

TasksEnv& TasksEnv::get() { return *theEnv; }

void TasksEnv::SetUp() {
  (void)registered;
  dir_ = std::make_unique<testsupport::TempDir>("agent-tasks");
  std::filesystem::create_directories(targetDir());
  std::filesystem::create_directories(reportDir());
  db_ = std::make_unique<testsupport::DbServer>();
  kesmo_ = std::make_unique<KesmoServerProcess>();
  const std::string ini = dir_->file("agent.ini");
  writeIni(ini, agentIni(*db_, kesmo_->address(), targetDir(), reportDir(), "0"));
  agent_ = std::make_unique<RepAgent>(RepAgent::REP_AGENT_MU_FC);
  agent_->options().insert(
      std::make_pair(RepAgent::OPT_CFG_FILE, boost::program_options::variable_value(ini, false)));
  agent_->initialize();
  agent_->setExceptionDelay(0.1f);
}

void TasksEnv::TearDown() {
  // Reverse of the set-up order: the agent goes while its database and archive server still exist,
  // and the directory goes last.
  agent_.reset();
  kesmo_.reset();
  db_.reset();
  dir_.reset();
}

void TasksEnv::overrideSettings(const IniSections& sections) {
  // The counter gives each call its own file, starting with override1.ini.
  const std::string path = dir_->file("override" + std::to_string(++overrides_) + ".ini");
  writeIni(path, sections);
  ZelProperties::instance()->load(path);
}

}  // namespace testsupport
