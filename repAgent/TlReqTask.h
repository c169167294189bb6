#pragma once

#include <vector>

#include "GenTask.h"
#include "Morwick.h"

// Second task of the tape-to-archive agent: gathers the requests waiting in its queue
// into one batch, asks the tape system for the batch's files with one request file,
// marks them Requested and passes them to the delivery check task. Served by one
// thread.
class TlReqTask : public GenTask {
 public:
  TlReqTask(RepAgent& agent, MsgQueue& outputQueue);
  ~TlReqTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  // Passes the rows an earlier run left Requested on, without asking the tape
  // system again.
  void restore();

 private:
  // Refuses (Error row, message dropped) a request this agent cannot serve; where
  // names the calling function in the log.
  bool refused(RepReqMsg& msg, const char* where);
  // Blocks for the first message, then takes every one already queued behind it.
  void collectBatch(std::vector<RepReqMsg*>& batch);
  void sendBatch(std::vector<RepReqMsg*>& batch);

  Morwick morwick_;
};
