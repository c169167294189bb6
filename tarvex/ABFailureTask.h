#pragma once

#include <boost/filesystem/path.hpp>

#include "BasicTask.h"

class TarvexConfig;

// Files every failed block in the failure directory for an operator to inspect.
class ABFailureTask : public BasicTask {
 public:
  explicit ABFailureTask(const TarvexConfig& config);

  int open(void* args = 0) override;
  bool canProcessMessage(const ACE_Message_Block* message) override;
  // A block that cannot be filed is reported and passed on like the others: one bad
  // block must not stop the filing of later ones. Always 0.
  int process(MessageList& msgList) override;

 private:
  const TarvexConfig& config;
  boost::filesystem::path failureDirPath;
};
