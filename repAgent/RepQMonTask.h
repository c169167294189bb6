#ifndef REP_Q_MON_TASK_H
#define REP_Q_MON_TASK_H

#include "GenTask.h"

// Head of every agent's chain: polls the replication queue table for Scheduled rows,
// claims each by setting it Pending and passes one message per request on. At start
// it passes on again the rows an earlier run left Pending.
class RepQMonTask : public GenTask {
 public:
  RepQMonTask(RepAgent& agent, MsgQueue& outputQueue);
  virtual ~RepQMonTask();

  virtual int svc();
  virtual void srvBusiness();
  virtual void initBusiness();
  void restore();
};

#endif
