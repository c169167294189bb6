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

bool RepQMonTask::Claim::accepted(int count) const {
  // No row changed is right only when an earlier claim of this poll took it.
  return count >= 1 || (count == 0 && takenEarlier);
}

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
  std::vector<Claim> batch;
  // Lines are logged when a batch is claimed, in the order an unbatched poll logs them.
  std::vector<std::string> passedOver;
  try {
    for (ReplicationRequest& row : rows) {
      const std::string key = row.genKey("/");
      if (passedOn.count(key) > 0) {
        passedOver.push_back(key);
        continue;
      }
      Claim claim{newRepReq(row), false, std::move(passedOver)};
      passedOver.clear();
      claim.msg->repReq().statusId(ReplicationRequest::Pending);
      batch.push_back(std::move(claim));
      const auto sameFile = claims.find(row.fileId());
      if (sameFile != claims.end())
        for (const ReplicationRequest* earlier : sameFile->second)
          batch.back().takenEarlier = batch.back().takenEarlier || claimCovers(*earlier, row);
      passedOn.insert(key);
      claims[row.fileId()].push_back(&row);
      if (batch.size() == RepAgent::STATEMENT_BATCH) claimAndPassOn(batch);
    }
    claimAndPassOn(batch);
    logPassedOver(passedOver);
  } catch (...) {
    for (Claim& claim : batch) claim.msg->release();
    throw;
  }
  ZEL_LOG_DEBUG("RepQMonTask::srvBusiness(): Finishing.");
}

void RepQMonTask::claimAndPassOn(std::vector<Claim>& batch) {
  if (batch.empty()) return;
  std::vector<ReplicationRequest> keys;
  keys.reserve(batch.size());
  for (const Claim& claim : batch) keys.push_back(claim.msg->repReq());
  // Only rows still Scheduled are claimed, so rows of the file in other states stay
  // with the tasks that hold them. The claims of a batch take one round trip and one
  // commit; a batch with a refused claim is undone whole.
  std::vector<int> counts;
  const int committed = repAgent().dbCon().updateReplicationRequestsFromStatus(
      keys, ReplicationRequest::Scheduled, ReplicationRequest::Pending, "", counts,
      [&batch](const std::vector<int>& results) {
        for (size_t i = 0; i < batch.size(); ++i)
          if (!batch[i].accepted(results[i])) return false;
        return true;
      });
  size_t done = 0;
  if (committed == 0) {
    for (; done < batch.size(); ++done) {
      logClaim(batch[done]);
      passOn(*batch[done].msg);
    }
    batch.clear();
    return;
  }
  // Nothing of the batch was kept: the claims before the refused one are made again
  // one by one, and the poll ends at the refused one as it would have unbatched. A
  // failed commit refuses the whole batch.
  size_t refused = 0;
  while (refused < batch.size() && batch[refused].accepted(counts[refused])) ++refused;
  if (refused == batch.size()) refused = 0;
  for (; done < batch.size(); ++done) {
    logClaim(batch[done]);
    if (done == refused) break;
    const ReplicationRequest& request = batch[done].msg->repReq();
    const int claimed = repAgent().dbCon().updateReplicationRequestFromStatus(
        request.fileId(), request.fileVersion(), request.diskId(), ReplicationRequest::Scheduled,
        ReplicationRequest::Pending, "");
    if (!batch[done].accepted(claimed)) break;
    passOn(*batch[done].msg);
  }
  batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done));
  throw TolmarEx("RepQMonTask::srvBusiness(): Error occurred interacting with RDBMS");
}

void RepQMonTask::logPassedOver(const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    ZEL_LOG_DEBUG("RepQMonTask::srvBusiness(): Request: %s already taken over in this poll.",
                  key.c_str());
}

void RepQMonTask::logClaim(const Claim& claim) {
  logPassedOver(claim.passedOverBefore);
  const std::string key = claim.msg->repReq().genKey("/");
  ZEL_LOG_INFO("RepQMonTask::srvBusiness(): Got Replication Request - request: %s.", key.c_str());
  ZEL_LOG_DEBUG(
      "RepQMonTask::srvBusiness(): Updating Replication Queue Status to \"Pending\" for request: "
      "%s.",
      key.c_str());
}

void RepQMonTask::passOn(RepReqMsg& msg) {
  ZEL_LOG_DEBUG(
      "RepQMonTask::srvBusiness(): Submitting Replication Request for request: %s to Pending "
      "Queue.",
      msg.repReq().genKey("/").c_str());
  putInOutputQueue(msg);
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
