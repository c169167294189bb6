/*
 * Follows files asked of the tape system until they are delivered or rejected. Each poll first
 * takes in the queued messages, then has morwick_ check the outstanding file requests, and handles
 * the delivered and the failed ones. A request is held twice, as a file request in
 * morwickRetrieveReqs_ and as a message in the task's table; the global key leads from the first
 * to the second, and both are dropped once the outcome is dealt with.
 */
#include "TlFileAvailChkTask.h"

#include <vector>

#include "RepAgent.h"
#include "TapeRequestCheck.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"

TlFileAvailChkTask::TlFileAvailChkTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::TL_FILE_AVAIL_CHK_TASK, agent, outputQueue) {}

TlFileAvailChkTask::~TlFileAvailChkTask() { morwickRetrieveReqs_.clear(); }

int TlFileAvailChkTask::svc() {
  initLoop();
  const float pollTime = repAgent().getFloatSetting(
      RepAgent::CFG_TASKS_SECTION, RepAgent::CFG_TASKS_TL_FILE_AVAIL_CHK_POLL_TIME);
  srvLoop(pollTime);
  return 0;
}

void TlFileAvailChkTask::initBusiness() {
  repAgent().initMorwick(morwick_);
  restore();
}

void TlFileAvailChkTask::restore() {
  // These files are already delivered, so their messages bypass the tables and go straight on.
  restoreRequests("TlFileAvailChkTask::restore()", ReplicationRequest::Ready,
                  [this](ReplicationRequest& row) { putInOutputQueue(*newRepReq(row)); });
}

void TlFileAvailChkTask::srvBusiness() {
  ZEL_LOG_DEBUG("TlFileAvailChkTask::srvBusiness(): Waiting for new Replication Requests ...");
  registerNewRequests();
  const std::string& clientId = repAgent().clientId();
  std::vector<MorwickFileRequest> deliveredFiles;
  std::vector<MorwickFileRequest> failedFiles;
  // Both lists are filled before the first is handled, because delivered() and failed() take
  // entries out of the map being checked.
  morwick_.checkReqDelivStatus(clientId, morwickRetrieveReqs_, deliveredFiles);
  morwick_.checkReqErrorStatus(clientId, morwickRetrieveReqs_, failedFiles);
  for (MorwickFileRequest& fileRequest : deliveredFiles) delivered(fileRequest);
  for (MorwickFileRequest& fileRequest : failedFiles) failed(fileRequest);
  ZEL_LOG_DEBUG("TlFileAvailChkTask::srvBusiness(): Finishing");
}

void TlFileAvailChkTask::registerNewRequests() {
  const std::string& clientId = repAgent().clientId();
  while (msgInQueue()) {
    RepReqMsg* msg = nullptr;
    if (!getFromQueue(msg)) break;
    const ReplicationRequest& request = msg->repReq();
    ZEL_LOG_INFO(
        "TlFileAvailChkTask::srvBusiness(): Got Replication Request from queue. Replication "
        "Request: %s",
        request.genKey("/").c_str());
    const std::string globalKey = TapeRequestCheck::globalKey(request);
    const std::string linkName = clientId + "/" + globalKey;
    const MorwickFileRequest fileRequest(globalKey, linkName);
    // One file request goes in under two keys: for client C1 and F1##3 these are the delivery
    // path, ending in C1/F1##3, and F1##3 itself. emplace leaves an entry that is already there
    // unchanged.
    morwickRetrieveReqs_.emplace(morwick_.getBaseDir() + "/" + Morwick::OUT_DIR + "/" + linkName,
                                 fileRequest);
    morwickRetrieveReqs_.emplace(globalKey, fileRequest);
    if (getRepReq(request.genKey("_")) != nullptr) {
      msg->release();  // already registered under this key
      continue;
    }
    insertRepReq(*msg);
  }
}

// F1##3 splits into F1 and 3 and gives version 3 and table key F1_3, which must match the
// genKey("_") the message was stored under. Any other number of parts returns null with the
// outputs untouched.
RepReqMsg* TlFileAvailChkTask::messageOf(const MorwickFileRequest& fileRequest, std::string& fileId,
                                         int& version, std::string& tableKey) {
  std::vector<std::string> parts;
  Tolmar::split(fileRequest.getGlobalKey(), Morwick::GLOB_KEY_DELIM, parts);
  if (parts.size() != 2) return nullptr;
  fileId = parts[0];
  version = RepAgent::parseInt(parts[1]);
  tableKey = fileId + "_" + parts[1];
  return getRepReq(tableKey);
}

void TlFileAvailChkTask::delivered(MorwickFileRequest& fileRequest) {
  std::string fileId;
  int version = 0;
  std::string tableKey;
  RepReqMsg* msg = messageOf(fileRequest, fileId, version, tableKey);
  // Also the way out for a request that comes up again after its message has left the table.
  if (msg == nullptr) return;
  msg->repReq().statusId(ReplicationRequest::Ready);
  // A row left Requested would have the file asked of the tape system again at the
  // next start.
  if (recordStatus("TlFileAvailChkTask::srvBusiness()", msg->repReq().genKey("/"), [&] {
        return repAgent().dbCon().updateReplicationRequest(fileId, version, "",
                                                           ReplicationRequest::Ready, "");
      }) == -1) {
    return;  // stopped: the request stays in the table
  }
  // Both tables let go before the message is queued, as it then belongs to the next task.
  removeRepReqEntry(tableKey);
  morwick_.removeFileRequest(repAgent().clientId(), fileRequest, morwickRetrieveReqs_);
  putInOutputQueue(*msg);
}

void TlFileAvailChkTask::failed(MorwickFileRequest& fileRequest) {
  std::string fileId;
  int version = 0;
  std::string tableKey;
  RepReqMsg* msg = messageOf(fileRequest, fileId, version, tableKey);
  if (msg == nullptr) return;
  msg->repReq().statusId(ReplicationRequest::Error);
  repAgent().dbCon().updateReplicationRequest(
      fileId, version, "", ReplicationRequest::Error,
      "Error requesting file from morwick: " + fileRequest.getStatus());
  // Removed before the release, or the table would point to a released message.
  removeRepReqEntry(tableKey);
  msg->release();
  morwick_.removeFileRequest(repAgent().clientId(), fileRequest, morwickRetrieveReqs_);
}
