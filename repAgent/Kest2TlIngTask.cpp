/*
 * Moves files from the archive to the tape system and keeps track of what is outstanding.
 * srvBusiness takes one request, checks its ids and the free space, and fetches the file into the
 * staging area; handOver then writes the archive request, enters it in the agent's shared map and
 * queues the message for the status task. A failed step puts the message back and throws, so the
 * request starts again from the checks. On start-up restore rebuilds the map entries and messages
 * of requests that were already handed over, which works only while file names are derived from
 * the request in the same way.
 */
#include "Kest2TlIngTask.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "MorwickArchiveRequest.h"
#include "RepAgent.h"
#include "TapeRequestCheck.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"
#include "kesmo.h"

namespace {

const char* const INVALID_REQUEST_TEXT =
    "Disk ID, File ID and File Version must be specified for a PA->SA Replication Request";
const char* const NO_SPACE_TEXT =
    "Kest2TlIngTask::srvBusiness(): Not enough space in TL staging area";

}  // namespace

// Splits the ISO time at T, the date at the hyphens and the time at the point, then reorders the
// parts. For example 2024-05-03T10:20:30.123456 gives 03.05.2024 10:20:30; the fraction is cut
// off, not rounded.
void genMorwickTimeStamp_(std::string& out) {
  const std::string isoTime = kesmoGenIsoTime(6);
  std::vector<std::string> dateAndTime;
  Tolmar::split(isoTime, "T", dateAndTime);
  std::vector<std::string> date;
  std::vector<std::string> time;
  if (dateAndTime.size() == 2) {
    Tolmar::split(dateAndTime[0], "-", date);
    Tolmar::split(dateAndTime[1], ".", time);
  }
  if (date.size() != 3 || time.empty()) {
    out = isoTime;  // the client library's clock text is fixed; this is never expected
    return;
  }
  out = date[2] + "." + date[1] + "." + date[0] + " " + time[0];
}

Kest2TlIngTask::Kest2TlIngTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::KEST_2_TL_ING_TASK, agent, outputQueue) {
  // stagingArea() reads its directory from morwick_, so this has to come before initBusiness uses
  // it.
  agent.initMorwick(morwick_);
  agent.initKestClient(RepAgent::CFG_KEST_SRC_SRV_LIST, kestClient_, false);
}

Kest2TlIngTask::~Kest2TlIngTask() = default;

int Kest2TlIngTask::svc() {
  initLoop();
  srvLoop(0);
  return 0;
}

void Kest2TlIngTask::initBusiness() {
  // Fetches go to a subdirectory of the staging area and are renamed into it when complete, so a
  // partly fetched file never carries its final path.
  kestTmpDir_ = "." + RepAgent::KEST_2_TL_ING_TASK;
  std::string context;
  repAgent().getSetting(RepAgent::CFG_MORWICK_SECTION, RepAgent::CFG_MORWICK_CONTEXT, context);
  saContext_ = context;
  // Only the fetch subdirectory is emptied. Files in the staging area itself may belong to
  // requests that restore() is about to pass on again.
  repAgent().cleanUpKestStg(stagingArea(), kestTmpDir_);
  restore();
}

void Kest2TlIngTask::srvBusiness() {
  ZEL_LOG_DEBUG("Kest2TlIngTask::srvBusiness(): Waiting for new Replication Request ...");
  RepReqMsg* msg = nullptr;
  if (getFromQueue(msg)) {
    ReplicationRequest& request = msg->repReq();
    ZEL_LOG_INFO(
        "Kest2TlIngTask::srvBusiness(): Got Replication Request from queue. Replication Request: "
        "%s",
        request.genKey("/").c_str());
    // The message has already been released by the refusal, so neither it nor the request may be
    // touched from here on.
    if (refused(*msg)) return;

    const std::string globalKey = TapeRequestCheck::globalKey(request);
    const std::string& stgArea = stagingArea();
    // Both values start at 0, so the comparison below fails unless the query fills in the free
    // space.
    float other = 0;
    float available = 0;
    if (Tolmar::getFilesystemInfo(stgArea.c_str(), &other, &available) == -1) {
      ZEL_LOG_ERROR("Error requesting status of staging area: %s", stgArea.c_str());
      available = 0;  // an area that cannot be queried cannot be trusted to hold the file
    }
    ZEL_LOG_DEBUG(
        "Kest2TlIngTask::srvBusiness(): Checking space available in TL Staging Area (%s). "
        "Available "
        "space/required space (MB): %.3f/%.3f",
        stgArea.c_str(), static_cast<double>(available),
        static_cast<double>(RepAgent::MIN_STG_SPACE));
    // The limit is a fixed reserve in MB, not the size of the requested file: exactly 1024 passes,
    // 1023.9 does not. The database row is left as it is, because the request has not been
    // started.
    if (available < RepAgent::MIN_STG_SPACE) {
      ZEL_LOG_ERROR("%s", NO_SPACE_TEXT);
      putBackInQueue(*msg);
      throw TolmarEx(NO_SPACE_TEXT);
    }

    // Preset with the expected path because retrieveFromKest assigns it only on success; the
    // existence test and the error text below need a path in either case.
    std::string stagingFile = stgArea + "/" + globalKey;
    const KesmoStatus status = repAgent().retrieveFromKest(*msg, kestClient_, stgArea, globalKey,
                                                           kestTmpDir_, stagingFile);
    ZEL_LOG_DEBUG("Kest2TlIngTask::srvBusiness(): KESMO Status: %d/%s", status.status(),
                  status.message().c_str());
    std::error_code ec;
    const bool exists = std::filesystem::exists(stagingFile, ec);
    // A success status alone is not enough: the tape system is given a path, so the file must
    // really be there.
    if (status.status() != 0 || !exists) {
      ZEL_LOG_ERROR(
          "Kest2TlIngTask::srvBusiness(): Error retrieving file: %s from KEST. Error: %s. File "
          "exists: %d. "
          "Expected Staging File: %s",
          request.genKey("/").c_str(), status.message().c_str(), exists ? 1 : 0,
          stagingFile.c_str());
      std::string text = "Requesting file with ID/version: " + request.fileId() + "/" +
                         std::to_string(request.fileVersion()) + " failed";
      if (!status.message().empty()) text += ". Error: " + status.message();
      ZEL_LOG_ERROR("Kest2TlIngTask::srvBusiness(): %s", text.c_str());
      // The row stays Pending, not Error, and carries the reason while the message waits for its
      // next attempt.
      repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                  request.diskId(), ReplicationRequest::Pending,
                                                  text);
      // Does not return, so handOver is reached only with a fetched file.
      retryLater(*msg, "Kest2TlIngTask::srvBusiness(): " + text);
    }
    handOver(*msg, globalKey, stagingFile);
  }
  ZEL_LOG_DEBUG("Kest2TlIngTask::srvBusiness(): Finishing");
}

bool Kest2TlIngTask::refused(RepReqMsg& msg) {
  ReplicationRequest& request = msg.repReq();
  // Versions start at 1 here: 0 and negative numbers are refused, as is an empty disk id.
  if (request.fileVersion() <= 0 || request.diskId().empty()) {
    TapeRequestCheck::refuse(repAgent(), msg, "Kest2TlIngTask::srvBusiness()",
                             INVALID_REQUEST_TEXT);
    return true;
  }
  // The file id names the staging file and the disk id a line of the label file.
  std::string problem = TapeRequestCheck::idProblem(request.fileId());
  // Names the id that the refusal text blames. It changes to the disk id only after the file id
  // has passed, so a request with two bad ids is reported for its file id.
  std::string what = "file id";
  if (problem.empty()) {
    problem = RepAgent::pathIdProblem(request.diskId());
    what = "disk id";
  }
  if (problem.empty()) return false;
  TapeRequestCheck::refuse(repAgent(), msg, "Kest2TlIngTask::srvBusiness()",
                           TapeRequestCheck::refusalText(request, what, problem));
  return true;
}

void Kest2TlIngTask::retryLater(RepReqMsg& msg, const std::string& text) {
  // The text must not refer to the message, which another thread may already hold when the
  // exception is built.
  putBackInQueue(msg);
  throw TolmarEx(text);
}

void Kest2TlIngTask::handOver(RepReqMsg& msg, const std::string& globalKey,
                              const std::string& stagingFile) {
  // The status task may finish with the message as soon as it is queued: what is
  // needed afterwards is copied first.
  const ReplicationRequest request = msg.repReq();
  const std::string key = request.genKey("/");
  ZEL_LOG_INFO("Kest2TlIngTask::srvBusiness(): Ingestion file with ID: %s into the TL. Request: %s",
               request.fileId().c_str(), key.c_str());
  std::string timeStamp;
  genMorwickTimeStamp_(timeStamp);
  ZEL_LOG_DEBUG("Kest2TlIngTask::srvBusiness(): Global Key: %s", globalKey.c_str());
  MorwickArchiveRequest archiveRequest;
  try {
    // Runs before the map entry and the output queue are touched, so on an exception there is
    // nothing to undo there and the message can still go back to the input queue.
    morwick_.archive(saContext_, timeStamp, globalKey, stagingFile, request.diskId(),
                     archiveRequest);
  } catch (const TolmarEx& e) {
    // Without its label the tape system never answers: the request is tried again
    // from the fetch on, and the staged copy is not left behind meanwhile.
    std::remove(stagingFile.c_str());
    const std::string text = "Handing file " + stagingFile + " to the TL failed. Error: " + e.msg_;
    ZEL_LOG_ERROR("Kest2TlIngTask::srvBusiness(): %s", text.c_str());
    repAgent().dbCon().updateReplicationRequest(request.fileId(), request.fileVersion(),
                                                request.diskId(), ReplicationRequest::Pending,
                                                text);
    retryLater(msg, "Kest2TlIngTask::srvBusiness(): " + text);
  }
  // The entry has to be in the map before the message is queued, or the status task could look for
  // an archive request that is not there yet.
  repAgent().yelmArchReqMap().addEntry(archiveRequest);
  // Set on the message itself, since the local request is only a copy; this is the last access to
  // the message before it changes hands.
  msg.repReq().statusId(ReplicationRequest::Replicating);
  putInOutputQueue(msg);
  ZEL_LOG_DEBUG(
      "Kest2TlIngTask::srvBusiness(): Updating Replication Queue Status to \"Replicating\" for "
      "request: %s",
      key.c_str());
  // Only a row still Pending: the status task may already have recorded the answer.
  // A row left Pending would be fetched and handed to the tape system again at the
  // next start.
  if (recordStatus("Kest2TlIngTask::srvBusiness()", key, [&] {
        return repAgent().dbCon().updateReplicationRequestFromStatus(
            request.fileId(), request.fileVersion(), request.diskId(), ReplicationRequest::Pending,
            ReplicationRequest::Replicating, "");
      }) < 1) {
    // Covers both 0 changed rows and the -1 of a stopped task. It is only logged, because the
    // message has already been passed on and cannot be put back.
    ZEL_LOG_ERROR("Kest2TlIngTask::srvBusiness(): Error updating Replication Request: %s",
                  key.c_str());
  }
  if (repAgent().simulMorwick() != 0) simulateTapeSystem(archiveRequest, globalKey, stagingFile);
}

void Kest2TlIngTask::simulateTapeSystem(const MorwickArchiveRequest& request,
                                        const std::string& globalKey,
                                        const std::string& stagingFile) {
  const std::string& okFile = request.getOkStatFile();
  ZEL_LOG_INFO("Kest2TlIngTask::srvBusiness(): Simulating generation of morwick OK Status File: %s",
               okFile.c_str());
  const std::string dir = std::filesystem::path(okFile).parent_path().string();
  struct stat st;
  // Creates the last directory level only; the parent has to exist.
  if (!dir.empty() && ::stat(dir.c_str(), &st) != 0) ::mkdir(dir.c_str(), 0777);
  const std::string tmpFile = okFile + ".tmp";
  {
    // The block closes the stream, and so flushes the text, before the rename. The status file
    // therefore appears under its real name with its content complete.
    std::ofstream out(tmpFile, std::ios::binary | std::ios::trunc);
    out << "Archived file with Global Key: " << globalKey << ", filename: " << stagingFile;
  }
  std::rename(tmpFile.c_str(), okFile.c_str());
  // The label and the staged file go last, once the status file that answers for them is in place.
  std::remove(request.getLabelFile().c_str());
  std::remove(stagingFile.c_str());
}

void Kest2TlIngTask::restore() {
  restoreRequests(
      "Kest2TlIngTask::restore()", ReplicationRequest::Replicating,
      [this](ReplicationRequest& row) {
        // The message is created before the check because a refusal needs one to release.
        RepReqMsg* msg = newRepReq(row);
        const std::string problem = TapeRequestCheck::idProblem(row.fileId());
        if (!problem.empty()) {
          // Its answer could never be matched: the status task would wait for it for ever.
          TapeRequestCheck::refuse(repAgent(), *msg, "Kest2TlIngTask::restore()",
                                   TapeRequestCheck::refusalText(row, "file id", problem));
          // Leaves only this row; the remaining rows are still restored.
          return;
        }
        const std::string globalKey = TapeRequestCheck::globalKey(row);
        const std::string stagingFile = stagingArea() + "/" + globalKey;
        ZEL_LOG_DEBUG(
            "Kest2TlIngTask::restore(): Restoring morwick pending ingestion entry. Disk ID: |%s|, "
            "Global Key: |%s|, "
            "Staging File: |%s|",
            row.diskId().c_str(), globalKey.c_str(), stagingFile.c_str());
        MorwickArchiveRequest archiveRequest;
        // The names are computed again from the row instead of being read from disk, so they match
        // the earlier run only if the global key and the staging area are unchanged.
        archiveRequest.setAll(row.diskId(), globalKey, stagingFile);
        // As in handOver, the map entry comes before the message.
        repAgent().yelmArchReqMap().addEntry(archiveRequest);
        putInOutputQueue(*msg);
      });
}
