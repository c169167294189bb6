/*
 * Brings files delivered by the tape system back into the archive. Each thread stays in
 * srvBusiness until the task is stopped and gives every message to restoreOne, which checks the
 * file id, runs the restore command, records the result and passes the message on. The order there
 * protects the data: the delivered copy is removed last, after the archive has accepted it and the
 * status update has run. initBusiness first sets the delivery directory and the client that all
 * threads share.
 */
#include "KestRestoreTask.h"

#include <cstdio>
#include <vector>

#include "Morwick.h"
#include "RepAgent.h"
#include "TapeRequestCheck.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"

KestRestoreTask::KestRestoreTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::KEST_RESTORE_TASK, agent, outputQueue) {}

KestRestoreTask::~KestRestoreTask() = default;

int KestRestoreTask::svc() {
  initLoop();
  srvLoop(0);
  return 0;
}

void KestRestoreTask::initBusiness() {
  // A local object is enough, as only its base directory is needed here.
  Morwick morwick;
  repAgent().initMorwick(morwick);
  tlOutputDir_ = morwick.getBaseDir() + "/" + Morwick::OUT_DIR;
  repAgent().initKestClient(RepAgent::CFG_KEST_SRC_SRV_LIST, kestClient_, false);
  // These rows need no further restore command, so they skip restoreOne and go straight to the
  // output queue.
  restore();
}

void KestRestoreTask::restore() {
  restoreRequests("KestRestoreTask::restore()", ReplicationRequest::Replicated,
                  [this](ReplicationRequest& row) { putInOutputQueue(*newRepReq(row)); });
}

std::string KestRestoreTask::sourceFile(const ReplicationRequest& request) {
  // With the output directory /tl/out, the client id C1 and the global key K the result is
  // /tl/out/C1/K. The key must be derived exactly as it was when the file was requested, or the
  // delivered file is not found.
  return tlOutputDir_ + "/" + repAgent().clientId() + "/" + TapeRequestCheck::globalKey(request);
}

void KestRestoreTask::srvBusiness() {
  ZEL_LOG_DEBUG("KestRestoreTask::srvBusiness(): Waiting for new Replication Requests ...");
  while (!stopped()) {
    RepReqMsg* msg = nullptr;
    // No message is not an error: the loop goes round to test stopped() again.
    if (!getFromQueue(msg)) continue;
    ZEL_LOG_DEBUG("KestRestoreTask::srvBusiness(): Got Replication Request from queue.");
    ZEL_LOG_INFO(
        "KestRestoreTask::srvBusiness(): Got Replication Request from queue. Replication Request: "
        "%s",
        msg->repReq().genKey("/").c_str());
    restoreOne(*msg);
  }
}

void KestRestoreTask::restoreOne(RepReqMsg& msg) {
  ReplicationRequest& request = msg.repReq();
  // The delivered copy is deleted after the restore: its name must stay inside the
  // delivery directory.
  const std::string problem = TapeRequestCheck::idProblem(request.fileId());
  if (!problem.empty()) {
    TapeRequestCheck::refuse(repAgent(), msg, "KestRestoreTask::srvBusiness()",
                             TapeRequestCheck::refusalText(request, "file id", problem));
    return;
  }
  // Path and key are copied into locals because both are needed after the message has been handed
  // on or may have been.
  const std::string source = sourceFile(request);
  const std::string key = request.genKey("/");
  ZEL_LOG_INFO("Executing KEST RESTORE Command on source file: %s. File ID: %s, File Version: %d",
               source.c_str(), request.fileId().c_str(), request.fileVersion());
  const KesmoStatus status = kestClient_.restore(repAgent().appName(), source, request.fileId(),
                                                 request.fileVersion(), 300);
  ZEL_LOG_DEBUG("KestRestoreTask::srvBusiness(): KESMO Status Restore Request: %d/%s",
                status.status(), status.message().c_str());
  if (status.status() != 0) {
    const std::string text =
        "Unsuccessful TL to KEST data restoring: " + key + ". " + "Setting status to \"Error\". " +
        "Status: " + std::to_string(status.status()) + ". Message: " + status.message();
    ZEL_LOG_INFO("KestRestoreTask::srvBusiness(): %s", text.c_str());
    if (repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                    request.diskId(), ReplicationRequest::Error,
                                                    text) != 1) {
      ZEL_LOG_ERROR(
          "KestRestoreTask::srvBusiness(): Error setting Replication Request to error in DB: %s",
          key.c_str());
    }
    // The status is set before the message is queued, because another thread may take it at once.
    request.statusId(ReplicationRequest::Error);
    putBackInQueue(msg);
    // Slows down repeated failures of the same request. Unlike the copy tasks, this one returns
    // normally instead of throwing, so the thread stays in its loop.
    Tolmar::sleep(1);
    return;
  }
  const std::string text = "Successful TL to KEST data restoring: " + key + ". " +
                           "Setting status to \"Replicated\". " +
                           "Status: " + std::to_string(status.status());
  ZEL_LOG_INFO("KestRestoreTask::srvBusiness(): %s", text.c_str());
  // The archive holds the file: only the row is retried, never the restore.
  const int updated = recordStatus("KestRestoreTask::srvBusiness()", key, [&] {
    return repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                       request.diskId(),
                                                       ReplicationRequest::Replicated, "");
  });
  if (updated == -1) {
    putBackInQueue(msg);  // stopped
    return;
  }
  // An update that changed no row is only logged. The file is in the archive, so the request still
  // goes on and its copy is still removed.
  if (updated != 1) {
    ZEL_LOG_ERROR("KestRestoreTask::srvBusiness(): Error updating Replication Request: %s",
                  key.c_str());
  }
  request.statusId(ReplicationRequest::Replicated);
  putInOutputQueue(msg);
  // Uses the local path only, since the message now belongs to the next task. Removing the copy
  // earlier would leave nothing to restore from if the command failed or the task was stopped.
  std::remove(source.c_str());
}
