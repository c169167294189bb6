#pragma once

#include "BasicTask.h"

class TarvexConfig;

// Reads the AB file of every freshly received block into the block. Blocks are
// independent, so its several threads need no lock.
class ABParserTask : public BasicTask {
 public:
  explicit ABParserTask(const TarvexConfig& config);

  bool canProcessMessage(const ACE_Message_Block* message) override;
  int process(MessageList& msgList) override;
};
