/*
 * Gives a message its own request object, filled field by field from the queue row it is made for.
 */
#include "RepReqMsg.h"

#include "ZelLog.h"

RepReqMsg::RepReqMsg(ReplicationRequest& repReq)
    : ACE_Message_Block(), repReq_(""), reportStatus_(NotReported) {
  copy(repReq);
}

RepReqMsg::~RepReqMsg() = default;

// A field added to ReplicationRequest travels on only when it is copied here too; reportStatus_ is
// left as it was.
RepReqMsg& RepReqMsg::copy(ReplicationRequest& repReq) {
  ZEL_LOG_DEBUG("Cloning input ReplicationRequest object ...");
  repReq_.fileId(repReq.fileId());
  repReq_.diskId(repReq.diskId());
  repReq_.submitterId(repReq.submitterId());
  repReq_.statusString(repReq.statusString());
  repReq_.message(repReq.message());
  repReq_.fileVersion(repReq.fileVersion());
  repReq_.priority(repReq.priority());
  repReq_.statusId(repReq.statusId());
  repReq_.submissionTime(repReq.submissionTime());
  repReq_.lastUpdateTime(repReq.lastUpdateTime());
  return *this;
}
