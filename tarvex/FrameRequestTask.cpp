/*
 * Decides for each parsed block which of its files are on disk and asks the Archive for the raw
 * frames that are not. process() runs considerBlock() on each block and acts on its outcome: a
 * block that is considered or failed stays in the list to be forwarded, a postponed one returns to
 * this task's own queue. Progress is kept in the files' states, so a repeated pass picks up where
 * the last one stopped.
 */
#include "FrameRequestTask.h"

#include <ace/OS_NS_unistd.h>
#include <boost/filesystem/operations.hpp>

#include "AssociationBlock.h"
#include "KestFileDAOSyb.h"
#include "ReplicationAgentService.h"
#include "ReplicationRequest.h"
#include "ReplicationRequestDAOSyb.h"
#include "ServiceConnectionSyb.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexNames.h"
#include "ZelLog.h"

namespace fs = boost::filesystem;

namespace {

typedef ReplicationAgentService<KestFileDAOSyb, ReplicationRequestDAOSyb, ServiceConnectionSyb>
    RepService;

// A path whose status cannot be read (a directory without search permission) counts
// as absent: the frame is asked for and the block waits, the task goes on.
bool isPresent(const fs::path& path) {
  boost::system::error_code error;
  // The overload with an error code does not throw, so an unreadable path cannot end the service
  // thread. A path that simply does not exist is the ordinary case and gets no warning.
  const bool found = fs::exists(path, error);
  if (error && error != boost::system::errc::no_such_file_or_directory) {
    ZEL_LOG_WARN(
        "FrameRequestTask::process() - cannot test path [%s] [error: %s]; taken as missing.",
        Tarvex::printable(path.string()).c_str(), error.message().c_str());
  }
  return found && !error;
}

}  // namespace

const char* const FrameRequestTask::COMPRESSED_SUFFIXES[2] = {".Z", ".fz"};

FrameRequestTask::FrameRequestTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumFrameRequestTaskThreads"), ACE_Time_Value::zero,
                config.getBool("PerformABPrioritisation"), "FrameRequestTask"),
      repReqSubmitterID(config.getString("ReplicationRequestSubmitterID")),
      dbServer(config.getString("DBServer")),
      dbUser(config.getString("DBUser")),
      dbPassword(config.getString("DBPassword")),
      dbTableName(config.getString("DBTableName")),
      dbProblemPausePeriod(config.getAceTimeValue("DBProblemPausePeriod")) {}

bool FrameRequestTask::canProcessMessage(const ACE_Message_Block* message) {
  return takesBlockIn(message, AB_PARSED, "FrameRequestTask");
}

int FrameRequestTask::process(MessageList& msgList) {
  // The iterator is advanced in the body because a postponed block is erased from the list during
  // the walk.
  for (MessageList::iterator it = msgList.begin(); it != msgList.end();) {
    AssociationBlock* const ab = dynamic_cast<AssociationBlock*>(*it);
    if (ab == nullptr)
      TARVEX_FATAL_ABORT(
          "FrameRequestTask::process() - message is not an AssociationBlock object.");
    if (considerBlock(*ab) != POSTPONED) {
      ++it;
      continue;
    }
    // Copied before put(): once the block is queued, another service thread may already be working
    // on it, so ab must not be used after that.
    const std::string name = Tarvex::printable(Tarvex::leafName(ab->abFilePath));
    ZEL_LOG_WARN(
        "FrameRequestTask::process() - processing of AB [%s] postponed due to database problems.",
        name.c_str());
    // abState is still AB_PARSED here, so the block is accepted again when it comes round. If
    // queueing fails, it is still in msgList, and the -1 ends this thread.
    if (put(ab, 0) <= 0) {
      ZEL_LOG_ERROR(
          "FrameRequestTask::process() - could not requeue AB [%s] for subsequent retry on "
          "database.",
          name.c_str());
      return -1;
    }
    // The queue holds it now; it must not be forwarded as well.
    it = msgList.erase(it);
    // Keeps a database outage from turning into a busy loop of requeueing. The rest of this list
    // waits as well.
    ACE_OS::sleep(dbProblemPausePeriod);
  }
  return 0;
}

FrameRequestTask::Outcome FrameRequestTask::considerBlock(AssociationBlock& ab) const {
  const std::string name = Tarvex::printable(Tarvex::leafName(ab.abFilePath));
  ZEL_LOG_DEBUG("FrameRequestTask::process() - considering AB [%s].", name.c_str());

  // Presence is recorded for all raw files before the first request goes out, so
  // hasUnrequestableFrame() can judge the whole block: if the third frame is missing and has no
  // file id, the first two are not requested in vain.
  std::vector<bool> present;
  for (const ABFile& raw : ab.rawFiles) {
    bool found = isPresent(raw.filePath);
    for (const char* suffix : COMPRESSED_SUFFIXES) {
      // The plain name is tried first, then each compressed form, stopping at the first hit;
      // filePath keeps the plain name.
      if (found) break;
      found = isPresent(fs::path(raw.filePath.string() + suffix));
    }
    present.push_back(found);
  }
  if (hasUnrequestableFrame(ab, present)) return FAILED;

  bool allAvailable = true;
  for (std::size_t i = 0; i < ab.rawFiles.size(); ++i) {
    ABFile& raw = ab.rawFiles[i];
    const std::string path = Tarvex::printable(raw.filePath.string());
    if (present[i]) {
      // Also replaces FILE_REQUESTED when a frame has arrived between two passes.
      raw.fileState = FILE_AVAILABLE;
      ZEL_LOG_DEBUG("FrameRequestTask::process() - raw file [%s] is available to AB [%s].",
                    path.c_str(), name.c_str());
      continue;
    }
    // Set before the state is looked at, so a frame requested in an earlier pass still keeps the
    // block pending.
    allAvailable = false;
    // A retry after a database failure asks only for what the failed pass did not.
    if (raw.fileState == FILE_REQUESTED) {
      ZEL_LOG_DEBUG(
          "FrameRequestTask::process() - raw file [%s] already requested from the Archive for AB "
          "[%s].",
          path.c_str(), name.c_str());
      continue;
    }
    if (requestFrame(raw.getFileID()) == -1) {
      ZEL_LOG_WARN(
          "FrameRequestTask::process() - could not request raw file [%s] from the Archive for AB "
          "[%s].",
          path.c_str(), name.c_str());
      // If frames 1 and 2 were requested and 3 fails, the next pass skips the first two, unless
      // they have arrived, and asks for 3 again. abState is left alone for that retry.
      return POSTPONED;
    }
    raw.fileState = FILE_REQUESTED;
    ZEL_LOG_DEBUG(
        "FrameRequestTask::process() - raw file [%s] requested from the Archive for AB [%s].",
        path.c_str(), name.c_str());
  }

  // Calibration files are not requested from the Archive: a missing one is left to another block,
  // and only its exact path is tested, without compressed forms.
  for (ABFile& calib : ab.mcalibFiles) {
    const std::string path = Tarvex::printable(calib.filePath.string());
    if (isPresent(calib.filePath)) {
      calib.fileState = FILE_AVAILABLE;
      ZEL_LOG_DEBUG("FrameRequestTask::process() - calib file [%s] is available to AB [%s].",
                    path.c_str(), name.c_str());
    } else {
      calib.fileState = FILE_DEPENDS_AB;
      allAvailable = false;
      ZEL_LOG_DEBUG(
          "FrameRequestTask::process() - AB [%s] needs another AB to generate calib file [%s].",
          name.c_str(), path.c_str());
    }
  }

  // The state picks the task that takes the block next: AB_FRAMES_AVAILABLE is what
  // CondorSubmitTask accepts, AB_FRAMES_PENDING what FrameArrivalTask does.
  if (allAvailable) {
    ab.abState = AB_FRAMES_AVAILABLE;
    ZEL_LOG_INFO("FrameRequestTask::process() - all frames available for AB [%s].", name.c_str());
  } else {
    ab.abState = AB_FRAMES_PENDING;
    ZEL_LOG_INFO("FrameRequestTask::process() - frame(s) pending for AB [%s].", name.c_str());
  }
  return CONSIDERED;
}

bool FrameRequestTask::hasUnrequestableFrame(AssociationBlock& ab,
                                             const std::vector<bool>& present) const {
  for (std::size_t i = 0; i < ab.rawFiles.size(); ++i) {
    // An empty file id matters only for a missing frame; one that is on disk needs no request.
    // present must have one entry per raw file, in the same order.
    if (present[i] || !ab.rawFiles[i].getFileID().empty()) continue;
    ZEL_LOG_ERROR(
        "FrameRequestTask::process() - raw file [%s] of AB [%s] is missing and its name gives no "
        "file id to request "
        "from the Archive; the AB is failed.",
        Tarvex::printable(ab.rawFiles[i].filePath.string()).c_str(),
        Tarvex::printable(Tarvex::leafName(ab.abFilePath)).c_str());
    ab.abState = AB_FAILED;
    return true;
  }
  return false;
}

int FrameRequestTask::requestFrame(const std::string& fileId) const {
  ReplicationRequest request(fileId);
  request.submitterId(repReqSubmitterID);
  // Built anew for each request and local to the call, so service threads do not share it. A
  // result of -1 is what makes considerBlock() postpone the block.
  const RepService service(dbServer, dbUser, dbPassword, "", dbTableName);
  return service.insertReplicationRequest(request);
}
