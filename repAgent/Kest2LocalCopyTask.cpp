/*
 * Copies archive files into a local directory, one queued request per call of srvBusiness. A
 * request is first checked by refused, then fetched through RepAgent::retrieveFromKest, and failed
 * or delivered decides where its message goes: back to the input queue with an exception, or on to
 * the output queue. initBusiness has to set the directories before the first request, because the
 * worker threads read them without a lock.
 */
#include "Kest2LocalCopyTask.h"

#include "RepAgent.h"
#include "TolmarEx.h"
#include "ZelLog.h"

Kest2LocalCopyTask::Kest2LocalCopyTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::KEST_2_LOCAL_COPY_TASK, agent, outputQueue), uniqueName_(false) {
  // The last argument registers the decompression listener with the client, which the tape tasks
  // leave out.
  agent.initKestClient(RepAgent::CFG_KEST_SRC_SRV_LIST, kestClient_, true);
}

Kest2LocalCopyTask::~Kest2LocalCopyTask() = default;

int Kest2LocalCopyTask::svc() {
  initLoop();
  srvLoop(0);
  return 0;
}

void Kest2LocalCopyTask::initBusiness() {
  std::string targetDir;
  repAgent().getSetting(RepAgent::CFG_TASKS_SECTION, RepAgent::CFG_TASKS_KEST_2_LOCAL_TARGET,
                        targetDir);
  if (targetDir.empty()) {
    // Without it the files would be delivered into the root directory.
    throw TolmarEx(
        "Kest2LocalCopyTask::initBusiness(): " + RepAgent::CFG_TASKS_SECTION + ":" +
        RepAgent::CFG_TASKS_KEST_2_LOCAL_TARGET +
        " is missing or empty in configuration file: no target directory for the copies");
  }
  targetDir_ = targetDir;
  // The fetch directory lies inside the target, so a finished file only needs a rename: for the
  // target /data/in it is /data/in/.REP_AGENT_MU_FC.
  kestTmpDir_ = "." + RepAgent::REP_AGENT_MU_FC;
  // Only the number 1 turns this on; an empty value or a word such as yes parses to 0 and leaves
  // it off.
  uniqueName_ = repAgent().getIntSetting(RepAgent::CFG_TASKS_SECTION,
                                         RepAgent::CFG_TASKS_KEST_2_LOCAL_UNIQUE_NAME) == 1;
  repAgent().cleanUpKestStg(targetDir_, kestTmpDir_);
}

void Kest2LocalCopyTask::srvBusiness() {
  ZEL_LOG_DEBUG("Kest2LocalCopyTask::srvBusiness(): Waiting for new Replication Request ...");
  RepReqMsg* msg = nullptr;
  if (getFromQueue(msg)) {
    ReplicationRequest& request = msg->repReq();
    ZEL_LOG_INFO(
        "Kest2LocalCopyTask::srvBusiness(): Got Replication Request from queue. Request: %s",
        request.genKey("/").c_str());
    if (!refused(*msg)) {
      // With an empty name retrieveFromKest passes the bare fetch directory as the target and
      // takes the file name from the path the client reports.
      const std::string requestedName = uniqueName_ ? request.genKey("_") : std::string();
      std::string finalName;
      const KesmoStatus status = repAgent().retrieveFromKest(*msg, kestClient_, targetDir_,
                                                             requestedName, kestTmpDir_, finalName);
      if (status.status() != 0) failed(*msg, status.message());  // throws
      delivered(*msg, finalName);
    }
  }
  ZEL_LOG_DEBUG("Kest2LocalCopyTask::srvBusiness(): Finishing");
}

bool Kest2LocalCopyTask::refused(RepReqMsg& msg) {
  ReplicationRequest& request = msg.repReq();
  std::string problem = RepAgent::pathIdProblem(request.fileId());
  std::string what = "file id";
  // An empty disk id is accepted here, whereas Kest2TlIngTask refuses it.
  if (problem.empty() && !request.diskId().empty()) {
    problem = RepAgent::pathIdProblem(request.diskId());
    what = "disk id";
  }
  if (problem.empty()) return false;
  const std::string text =
      "Kest2LocalCopyTask::srvBusiness(): Refusing Replication Request: " + request.genKey("/") +
      ": its " + what + " " + problem + " and cannot name a file in the target directory";
  ZEL_LOG_ERROR("%s", text.c_str());
  request.statusId(ReplicationRequest::Error);
  if (repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                  request.diskId(), ReplicationRequest::Error,
                                                  text) != 1) {
    ZEL_LOG_ERROR("Kest2LocalCopyTask::srvBusiness(): Error setting replication request to failed");
  }
  // The message is dropped rather than put back, since the same ids would be refused again on
  // every attempt.
  msg.release();
  return true;
}

void Kest2LocalCopyTask::failed(RepReqMsg& msg, const std::string& error) {
  ReplicationRequest& request = msg.repReq();
  request.statusId(ReplicationRequest::Error);
  const std::string text =
      "Kest2LocalCopyTask::srvBusiness(): Requesting file with ID/version: " + request.fileId() +
      "/" + std::to_string(request.fileVersion()) + " failed. Error: " + error;
  ZEL_LOG_ERROR("%s", text.c_str());
  repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                              request.diskId(), ReplicationRequest::Error, text);
  // The row and the message status are settled before this call, because another thread can take
  // the message once it is queued. The exception uses only the local text.
  putBackInQueue(msg);
  throw TolmarEx(text);
}

void Kest2LocalCopyTask::delivered(RepReqMsg& msg, const std::string& finalName) {
  ReplicationRequest& request = msg.repReq();
  const std::string text =
      "Successfully delivered file for Replication Request: " + request.genKey("/") +
      ". Target filename: " + finalName;
  ZEL_LOG_INFO("Kest2LocalCopyTask::srvBusiness(): %s", text.c_str());
  request.statusId(ReplicationRequest::Replicated);
  // The file is here: only the row is retried, never the fetch.
  if (recordStatus("Kest2LocalCopyTask::srvBusiness()", request.genKey("/"), [&] {
        return repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                           request.diskId(),
                                                           ReplicationRequest::Replicated, "");
      }) == -1) {
    putBackInQueue(msg);  // stopped
    return;
  }
  // The text is attached before queueing, as the message belongs to the next task afterwards.
  request.message(text);
  putInOutputQueue(msg);
}
