/*
 * Asks the tape system for the files of queued requests, a batch at a time. Each round collects
 * the messages at hand, sends them as a single request through morwick_, marks the rows Requested
 * and passes the messages on. Messages that fail the checks in refused() leave the chain before
 * that, both here and when restore() passes on rows an earlier run left Requested.
 */
#include "TlReqTask.h"

#include <map>
#include <string>

#include "MorwickFileRequest.h"
#include "RepAgent.h"
#include "TapeRequestCheck.h"
#include "TolmarEx.h"
#include "ZelLog.h"

namespace {

const char* const DISK_GIVEN_TEXT =
    "Disk ID should not be specified for a SA->PA Replication Request";
// A request without a version cannot be told apart from the other versions of its
// file when the tape system delivers it.
const char* const NO_VERSION_TEXT =
    "File Version must be specified for a SA->PA Replication Request";

}  // namespace

TlReqTask::TlReqTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::TL_REQ_TASK, agent, outputQueue) {}

TlReqTask::~TlReqTask() = default;

int TlReqTask::svc() {
  initLoop();
  // No poll time: collectBatch() itself stays until there is a request to send or the task is
  // stopped.
  srvLoop(0);
  return 0;
}

void TlReqTask::initBusiness() {
  repAgent().initMorwick(morwick_);
  restore();
}

void TlReqTask::restore() {
  std::vector<ReplicationRequest> rows;
  if (repAgent().dbCon().findReplicationRequest(ReplicationRequest::Requested, rows) == -1) {
    throw TolmarEx("TlReqTask::restore(): Error occurred interacting with RDBMS");
  }
  for (ReplicationRequest& row : rows) {
    ZEL_LOG_DEBUG(
        "TlReqTask::restore(): Found Replication Request marked as \"Requested\": %s. Restoring "
        "previous status.",
        row.genKey("/").c_str());
    RepReqMsg* msg = newRepReq(row);
    // A refused message is already released and must not be touched again. The others go on
    // without a new request, since their rows say the tape system was asked before.
    if (refused(*msg, "TlReqTask::restore()")) continue;
    putInOutputQueue(*msg);
  }
}

// The checks run in the order disk, version, file id, and the first problem gives the text: disk
// D1 with version 0 is refused for its disk. Without a disk, version 0 is refused and version 1
// goes on to the id check. True means msg has been released.
bool TlReqTask::refused(RepReqMsg& msg, const char* where) {
  const ReplicationRequest& request = msg.repReq();
  std::string text;
  if (!request.diskId().empty()) {
    text = DISK_GIVEN_TEXT;
  } else if (request.fileVersion() <= 0) {
    text = NO_VERSION_TEXT;
  } else {
    const std::string problem = TapeRequestCheck::idProblem(request.fileId());
    if (problem.empty()) return false;
    text = TapeRequestCheck::refusalText(request, "file id", problem);
  }
  TapeRequestCheck::refuse(repAgent(), msg, where, text);
  return true;
}

void TlReqTask::srvBusiness() {
  ZEL_LOG_DEBUG("TlReqTask::srvBusiness(): Waiting for new Replication Requests ...");
  std::vector<RepReqMsg*> batch;
  collectBatch(batch);
  if (batch.empty()) return;  // only when the task is being stopped
  sendBatch(batch);
  ZEL_LOG_DEBUG("TlReqTask::srvBusiness(): Finishing");
}

// Waits for the first good request, then takes what is queued without waiting for more: with three
// good ones queued, it returns three once the queue is empty. Refused ones do not count, so a
// queue of those alone keeps the loop going.
void TlReqTask::collectBatch(std::vector<RepReqMsg*>& batch) {
  for (;;) {
    if (!msgInQueue() && !batch.empty()) return;
    RepReqMsg* msg = nullptr;
    if (!getFromQueue(msg)) {
      if (stopped()) return;
      continue;
    }
    ZEL_LOG_INFO(
        "TlReqTask::srvBusiness(): Got Replication Request from queue. Replication Request: %s",
        msg->repReq().genKey("/").c_str());
    if (refused(*msg, "TlReqTask::srvBusiness()")) continue;
    batch.push_back(msg);
  }
}

void TlReqTask::sendBatch(std::vector<RepReqMsg*>& batch) {
  const std::string& clientId = repAgent().clientId();
  std::vector<MorwickFileRequest> fileRequests;
  for (RepReqMsg* msg : batch) {
    const std::string globalKey = TapeRequestCheck::globalKey(msg->repReq());
    // For client C1 the link name is C1/F1##3, the form TlFileAvailChkTask builds again when it
    // registers the request.
    fileRequests.emplace_back(globalKey, clientId + "/" + globalKey);
  }
  std::string reqFileName;
  std::map<std::string, MorwickFileRequest> requested;
  try {
    morwick_.request(clientId, fileRequests, reqFileName, requested);
  } catch (...) {
    // Nothing was asked of the tape system: the whole batch is tried again.
    for (RepReqMsg* msg : batch) putBackInQueue(*msg);
    throw;
  }
  for (RepReqMsg* msg : batch) {
    ReplicationRequest& request = msg->repReq();
    request.statusId(ReplicationRequest::Requested);
    // A row left Pending would be requested from the tape system again at the next start.
    if (recordStatus("TlReqTask::srvBusiness()", request.genKey("/"), [&] {
          return repAgent().dbCon().updateReplicationRequest(
              request.fileId(), request.fileVersion(), "", ReplicationRequest::Requested, "");
        }) != 1) {
      // Logged only: the tape system has been asked by now, so the message must still reach the
      // next task, which watches for the delivery.
      ZEL_LOG_ERROR("TlReqTask::srvBusiness(): Error updating Replication Request: %s",
                    request.genKey("/").c_str());
    }
    putInOutputQueue(*msg);
  }
}
