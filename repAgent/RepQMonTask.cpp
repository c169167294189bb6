#include "RepQMonTask.h"

#include <set>
#include <unordered_map>
#include <vector>

#include "RepAgent.h"
#include "TolmarEx.h"
#include "ZelLog.h"

RepQMonTask::RepQMonTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::REP_Q_MON_TASK, agent, outputQueue) {}

RepQMonTask::~RepQMonTask() = default;

int RepQMonTask::svc() {
  const float pollTime =
      repAgent().getFloatSetting(RepAgent::CFG_TASKS_SECTION, RepAgent::CFG_TASKS_REP_Q_POLL_TIME);
  initLoop();
  srvLoop(pollTime);
  return 0;
}

void RepQMonTask::initBusiness() { restore(); }

namespace {

// Whether the claim update made for `claim` also took `row` (the narrowing of the
// queue table's updates: file id, then version when above 0, then disk when set).
bool claimCovers(const ReplicationRequest& claim, const ReplicationRequest& row) {
  if (claim.fileId() != row.fileId()) return false;
  if (claim.fileVersion() > 0 && claim.fileVersion() != row.fileVersion()) return false;
  if (!claim.diskId().empty() && claim.diskId() != row.diskId()) return false;
  return true;
}

}  // namespace

void RepQMonTask::srvBusiness() {
  std::vector<ReplicationRequest> rows;
  if (repAgent().dbCon().findReplicationRequest(ReplicationRequest::Scheduled, rows) == -1) {
    throw TolmarEx("RepQMonTask::srvBusiness(): Error occurred interacting with RDBMS");
  }
  // The scheduler may queue a file again while it is still missing: rows with one key
  // are claimed together by the first of them and travel as one request.
  std::set<std::string> passedOn;
  // Claims by file id: a claim covers only rows of its own file, and a scan of every
  // claim for each row would grow with the queue.
  std::unordered_map<std::string, std::vector<const ReplicationRequest*>> claims;
  for (ReplicationRequest& row : rows) {
    const std::string key = row.genKey("/");
    if (passedOn.count(key) > 0) {
      ZEL_LOG_DEBUG("RepQMonTask::srvBusiness(): Request: %s already taken over in this poll.",
                    key.c_str());
      continue;
    }
    ZEL_LOG_INFO("RepQMonTask::srvBusiness(): Got Replication Request - request: %s.", key.c_str());
    RepReqMsg* msg = newRepReq(row);
    msg->repReq().statusId(ReplicationRequest::Pending);
    ZEL_LOG_DEBUG(
        "RepQMonTask::srvBusiness(): Updating Replication Queue Status to \"Pending\" for request: "
        "%s.",
        key.c_str());
    // Only rows still Scheduled are claimed, so rows of the file in other states stay
    // with the tasks that hold them.
    const int claimed = repAgent().dbCon().updateReplicationRequestFromStatus(
        row.fileId(), row.fileVersion(), row.diskId(), ReplicationRequest::Scheduled,
        ReplicationRequest::Pending, "");
    bool takenEarlier = false;
    if (claimed == 0) {
      const auto sameFile = claims.find(row.fileId());
      if (sameFile != claims.end())
        for (const ReplicationRequest* claim : sameFile->second)
          takenEarlier = takenEarlier || claimCovers(*claim, row);
    }
    if (claimed < 1 && !(claimed == 0 && takenEarlier)) {
      msg->release();
      throw TolmarEx("RepQMonTask::srvBusiness(): Error occurred interacting with RDBMS");
    }
    passedOn.insert(key);
    claims[row.fileId()].push_back(&row);
    ZEL_LOG_DEBUG(
        "RepQMonTask::srvBusiness(): Submitting Replication Request for request: %s to Pending "
        "Queue.",
        key.c_str());
    putInOutputQueue(*msg);
  }
  ZEL_LOG_DEBUG("RepQMonTask::srvBusiness(): Finishing.");
}

void RepQMonTask::restore() {
  std::vector<ReplicationRequest> rows;
  if (repAgent().dbCon().findReplicationRequest(ReplicationRequest::Pending, rows) == -1) {
    throw TolmarEx("RepQMonTask::restore(): Error occurred interacting with RDBMS");
  }
  std::set<std::string> passedOn;
  for (ReplicationRequest& row : rows) {
    const std::string key = row.genKey("/");
    if (!passedOn.insert(key).second) continue;  // one message serves every row of a key
    ZEL_LOG_DEBUG(
        "RepQMonTask::restore(): Found Replication Request marked as \"Pending\": %s. Restoring "
        "previous status.",
        key.c_str());
    RepReqMsg* msg = newRepReq(row);
    ZEL_LOG_DEBUG(
        "RepQMonTask::restore(): Resubmitting Replication Request for request: %s to Pending "
        "Queue.",
        key.c_str());
    putInOutputQueue(*msg);
  }
}
