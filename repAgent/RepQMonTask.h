#pragma once

#include "GenTask.h"

// Head of every agent's chain: polls the replication queue table for Scheduled rows,
// claims each by setting it Pending and passes one message per request on. At start
// it passes on again the rows an earlier run left Pending.
class RepQMonTask : public GenTask {
 public:
  RepQMonTask(RepAgent& agent, MsgQueue& outputQueue);
  ~RepQMonTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  void restore();
};
