#ifndef AB_FAILURE_TASK_H
#define AB_FAILURE_TASK_H

#include <boost/filesystem/path.hpp>

#include "BasicTask.h"

class TarvexConfig;

// Files every failed block in the failure directory for an operator to inspect.
class ABFailureTask : public BasicTask {
 public:
  explicit ABFailureTask(const TarvexConfig& config);

  virtual int open(void* args = 0);
  virtual bool canProcessMessage(const ACE_Message_Block* message);
  // A block that cannot be filed is reported and passed on like the others: one bad
  // block must not stop the filing of later ones. Always 0.
  virtual int process(MessageList& msgList);

 private:
  const TarvexConfig& config;
  boost::filesystem::path failureDirPath;
};

#endif
