#pragma once

#include "GenTask.h"

// An archive-to-archive clone task that does nothing yet: it keeps the empty
// start-up and pass of GenTask and its threads end at once. No program builds it.
class Kest2KestCloneTask : public GenTask {
 public:
  Kest2KestCloneTask(RepAgent& agent, MsgQueue& outputQueue);
  ~Kest2KestCloneTask() override;
};
