/*
 * Matches the tape system's answers to the requests waiting for them. Each poll moves queued
 * messages into the task's table, has morwick_ pick the OK and error answers for the agent's
 * shared archive request map, and closes them through archived() or failed(). Both find the
 * message by a key rebuilt from the answer, write the outcome to the database first and clear the
 * table, the map entry and the files only after that. trgDiskId_ is set in restore(), which
 * therefore has to run before the first poll.
 */
#include "TlIngStatusTask.h"

#include <cstdio>
#include <vector>

#include "MorwickArchiveRequest.h"
#include "RepAgent.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"

TlIngStatusTask::TlIngStatusTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::TL_ING_STATUS_TASK, agent, outputQueue) {
  agent.initMorwick(morwick_);
}

TlIngStatusTask::~TlIngStatusTask() = default;

int TlIngStatusTask::svc() {
  const float pollTime = repAgent().getFloatSetting(RepAgent::CFG_TASKS_SECTION,
                                                    RepAgent::CFG_TASKS_TL_ING_STAT_POLL_TIME);
  initLoop();
  srvLoop(pollTime);
  return 0;
}

void TlIngStatusTask::initBusiness() { restore(); }

void TlIngStatusTask::restore() {
  ZEL_LOG_INFO("TlIngStatusTask::restore(): Restoring previous state of this task ...");
  // The outcome of these rows is already in the database, so they go straight on without waiting
  // in the table.
  restoreRequests("TlIngStatusTask::restore()", ReplicationRequest::Replicated,
                  [this](ReplicationRequest& row) { putInOutputQueue(*newRepReq(row)); });
  std::string diskId;
  repAgent().getSetting(RepAgent::CFG_MORWICK_SECTION, RepAgent::CFG_MORWICK_SA_VOL_ID, diskId);
  trgDiskId_ = diskId;
}

void TlIngStatusTask::srvBusiness() {
  // Taken in first, so that an answer to a request still in the queue finds its message.
  takeInNewRequests();
  MorwickArchReqsMap& pending = repAgent().yelmArchReqMap();
  ZEL_LOG_DEBUG("TlIngStatusTask::svc(): repAgent().yelmArchReqMap().size(): %d",
                static_cast<int>(pending.size()));
  if (pending.size() == 0) return;

  std::vector<MorwickArchiveRequest> okList;
  std::vector<MorwickArchiveRequest> errorList;
  morwick_.checkArchStatus(false, pending, okList, errorList);
  // The lists hold request objects of their own, so the handlers can remove map entries while the
  // loops run.
  for (MorwickArchiveRequest& request : okList) archived(request);
  for (MorwickArchiveRequest& request : errorList) failed(request);
}

void TlIngStatusTask::takeInNewRequests() {
  while (msgInQueue()) {
    RepReqMsg* msg = nullptr;
    if (!getFromQueue(msg)) break;
    const ReplicationRequest& request = msg->repReq();
    ZEL_LOG_INFO(
        "TlIngStatusTask::srvBusiness(): Got Replication Request from queue. Replication Request: "
        "%s",
        request.genKey("/").c_str());
    if (getRepReq(request.genKey("_")) != nullptr) {
      msg->release();  // the request already waits under this key
      continue;
    }
    insertRepReq(*msg);
  }
}

// The answer F1##3 from volume V1 becomes file F1, version 3, disk V1, and the genKey("_") of that
// has to equal the one under which takeInNewRequests() stored the message. A different volume id
// therefore finds nothing.
RepReqMsg* TlIngStatusTask::getRepReqMsg(MorwickArchiveRequest& request) {
  std::vector<std::string> parts;
  Tolmar::split(request.getGlobalKey(), Morwick::GLOB_KEY_DELIM, parts);
  if (parts.size() != 2) {
    const std::string text = "TlIngStatusTask::getRepReqMsg(): Illegal Global Key encountered: " +
                             request.getGlobalKey();
    ZEL_LOG_ERROR("%s", text.c_str());
    throw TolmarEx(text);
  }
  ReplicationRequest key(parts[0]);
  key.diskId(request.getVirtualVolId());
  key.fileVersion(RepAgent::parseInt(parts[1]));
  return getRepReq(key.genKey("_"));
}

// The two null cases differ: an unusable key drops the answer's map entry, while a good key with
// no message is logged and leaves the entry in place. kind only words the log line.
RepReqMsg* TlIngStatusTask::messageOf(MorwickArchiveRequest& request, const char* kind) {
  RepReqMsg* msg = nullptr;
  try {
    msg = getRepReqMsg(request);
  } catch (const TolmarEx&) {
    // No request can be matched to this answer, now or later: dropping it keeps the
    // other answers moving.
    repAgent().yelmArchReqMap().removeEntry(request.getGlobalKey());
    return nullptr;
  }
  if (msg == nullptr) {
    ZEL_LOG_ERROR("TlIngStatusTask::srvBusiness(): morwick %s Status Object not found as expected!",
                  kind);
  }
  return msg;
}

void TlIngStatusTask::archived(MorwickArchiveRequest& request) {
  RepReqMsg* msg = messageOf(request, "OK");
  if (msg == nullptr) return;
  ReplicationRequest& repReq = msg->repReq();
  const std::string key = repReq.genKey("_");
  const std::string text = "Successful TL ingestion: " + repReq.genKey("/") + ". " +
                           "Setting status to \"Replicated\". " + "Status: " + request.getStatus();
  ZEL_LOG_INFO("TlIngStatusTask::srvBusiness(): %s", text.c_str());
  // The database comes first: the steps further down remove what a retry at the next poll needs,
  // namely the message, the map entry and the status file.
  if (repAgent().dbCon().setReplicationSuccessful(repReq.fileId(), repReq.fileVersion(),
                                                  repReq.diskId(), trgDiskId_) == -1) {
    // The tape copy is not recorded: the request waits, with its OK file, for the
    // next poll.
    ZEL_LOG_ERROR(
        "TlIngStatusTask::srvBusiness(): Error setting Replication Request %s to successful",
        repReq.genKey("/").c_str());
    return;
  }
  repReq.statusId(ReplicationRequest::Replicated);
  removeRepReqEntry(key);
  repAgent().yelmArchReqMap().removeEntry(request.getGlobalKey());
  std::remove(request.getOkStatFile().c_str());
  putInOutputQueue(*msg);
}

void TlIngStatusTask::failed(MorwickArchiveRequest& request) {
  RepReqMsg* msg = messageOf(request, "Error");
  if (msg == nullptr) return;
  ReplicationRequest& repReq = msg->repReq();
  const std::string key = repReq.genKey("_");
  const std::string text = "Unsuccessful TL ingestion: " + repReq.genKey("/") + ". " +
                           "Setting status to \"Error\". " + "Error: " + request.getStatus();
  ZEL_LOG_ERROR("TlIngStatusTask::srvBusiness(): %s", text.c_str());
  const int updated = repAgent().dbCon().updateReplicationRequest(
      repReq.fileId(), repReq.fileVersion(), repReq.diskId(), ReplicationRequest::Error, text);
  // 1 is the normal case; 0 is logged and the request closed all the same; -1 is logged and keeps
  // the request waiting.
  if (updated != 1) {
    ZEL_LOG_ERROR(
        "TlIngStatusTask::srvBusiness(): Error setting Replication Request to error in DB: %s",
        repReq.genKey("/").c_str());
  }
  // Only a failed statement keeps the request waiting; with no row left to mark
  // there is nothing to wait for.
  if (updated == -1) return;
  repReq.statusId(ReplicationRequest::Error);
  repReq.message(text);
  repAgent().yelmArchReqMap().removeEntry(request.getGlobalKey());
  removeRepReqEntry(key);
  // After a rejection the data and label files go too; archived() removes only the OK status file.
  std::remove(request.getDataFile().c_str());
  std::remove(request.getLabelFile().c_str());
  std::remove(request.getErrStatFile().c_str());
  // Kept as the last step: the message belongs to the output queue from here on, and repReq refers
  // into it.
  putInOutputQueue(*msg);
}
