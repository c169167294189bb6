#ifndef AB_PARSER_TASK_H
#define AB_PARSER_TASK_H

#include "BasicTask.h"

class TarvexConfig;

// Reads the AB file of every freshly received block into the block. Blocks are
// independent, so its several threads need no lock.
class ABParserTask : public BasicTask {
 public:
  explicit ABParserTask(const TarvexConfig& config);

  virtual bool canProcessMessage(const ACE_Message_Block* message);
  virtual int process(MessageList& msgList);
};

#endif
