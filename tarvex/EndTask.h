#pragma once

#include "BasicTask.h"

class TarvexConfig;

// The tail of the stream: every message that reaches it is released here; blocks in
// a state other than scheduled or failed are reported first.
class EndTask : public BasicTask {
 public:
  explicit EndTask(const TarvexConfig& config);

  bool canProcessMessage(const ACE_Message_Block* message) override;
  int process(MessageList& msgList) override;
  int next_step(ACE_Message_Block* message) override;
};
