#pragma once

#include <ace/Message_Block.h>

#include "ReplicationRequest.h"

// One replication queue row travelling through an agent's chain of tasks. It belongs
// to whoever holds it (one queue or one task's map at a time); the task that takes it
// out of the chain for good releases it.
class RepReqMsg : public ACE_Message_Block {
 public:
  enum ReportStatus { NotReported = 0, Reported = 1, Notified = 2 };

  explicit RepReqMsg(ReplicationRequest& repReq);
  ~RepReqMsg() override;

  RepReqMsg(const RepReqMsg&) = delete;
  RepReqMsg& operator=(const RepReqMsg&) = delete;

  RepReqMsg& copy(ReplicationRequest& repReq);
  ReplicationRequest& repReq() { return repReq_; }

  RepReqMsg& setReportStatus(ReportStatus status) {
    reportStatus_ = status;
    return *this;
  }
  ReportStatus getReportStatus() const { return reportStatus_; }

 private:
  ReplicationRequest repReq_;
  ReportStatus reportStatus_;
};
