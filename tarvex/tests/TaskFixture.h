#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ProbeTasks.h"
#include "TarvexConfig.h"
#include "TarvexTestSupport.h"

namespace testsupport {

// A task takes association blocks in the one state `taken` and nothing else: no block
// in another state, no plain message, no null.
inline void expectTakesOnly(BasicTask& task, ABState taken) {
  AssociationBlock ab;
  for (const ABState state : {AB_UNDEFINED, AB_RECEIVED, AB_PARSED, AB_FRAMES_PENDING,
                              AB_FRAMES_AVAILABLE, AB_SCHEDULED, AB_FAILED}) {
    if (state == taken) continue;
    ab.abState = state;
    EXPECT_FALSE(task.canProcessMessage(&ab)) << state;
  }
  ab.abState = taken;
  EXPECT_TRUE(task.canProcessMessage(&ab));
  ACE_Message_Block plain;
  EXPECT_FALSE(task.canProcessMessage(&plain));
  EXPECT_FALSE(task.canProcessMessage(nullptr));
}

// The scheduler's directories under a temporary root and a configuration naming
// them, polling every second.
class TaskFixture : public ::testing::Test {
 protected:
  TaskFixture() : root(rootTemp.path()), dirs(root) {}

  // Loads a fresh configuration; the store keeps earlier keys, so every key is
  // written each time.
  void configure(const std::map<std::string, std::string>& overrides = {}) {
    config.reset(new TarvexConfig());
    const fs::path ini = root / "tarvex.ini";
    writeIni(ini, iniValues(dirs, overrides));
    ASSERT_EQ(0, loadConfig(*config, ini));
  }

  void SetUp() override { configure(); }

  const TempDir rootTemp{"tarvexTest"};
  const fs::path root;
  SchedulerDirs dirs;
  std::unique_ptr<TarvexConfig> config;
  FailureRecorder failures;
};

}  // namespace testsupport
