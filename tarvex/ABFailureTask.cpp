/*
 * Moves the files of failed blocks into the failure directory. open() settles that directory and
 * gives up with -1 if it cannot, so it has to run before process(), which only reads the path.
 * canProcessMessage() asks for blocks in the AB_FAILED state, and process() then moves each
 * block's file and records its new place in the block.
 */
#include "ABFailureTask.h"

#include "AssociationBlock.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexFileSystem.h"
#include "TarvexNames.h"
#include "ZelLog.h"

// The configuration is kept by reference and must outlive the task.
ABFailureTask::ABFailureTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumABFailureTaskThreads"), ACE_Time_Value::zero,
                config.getBool("PerformABPrioritisation"), "ABFailureTask"),
      config(config) {}

int ABFailureTask::open(void* args) {
  if (!configuredDir(config.getString("FailureDir"), "FailureDir", "ABFailureTask::open()",
                     failureDirPath))
    return -1;
  return BasicTask::open(args);
}

bool ABFailureTask::canProcessMessage(const ACE_Message_Block* message) {
  return takesBlockIn(message, AB_FAILED, "ABFailureTask");
}

int ABFailureTask::process(MessageList& msgList) {
  const std::string failureDir = failureDirPath.string();
  for (ACE_Message_Block* message : msgList) {
    AssociationBlock* const ab = dynamic_cast<AssociationBlock*>(message);
    if (ab == nullptr)
      TARVEX_FATAL_ABORT("ABFailureTask::process() - message is not an AssociationBlock object.");
    // Taken before the move, because abFilePath is overwritten after a successful one.
    const std::string oldName = Tarvex::printable(Tarvex::leafName(ab->abFilePath));
    boost::filesystem::path filed;
    if (Tarvex::moveFile(ab->abFilePath, failureDirPath, filed, Tarvex::FS_FILE_RENAME) != 0) {
      // The file stays where it is (the processing directory is recovered at the
      // next start); the block goes on to be released.
      ZEL_LOG_ERROR("ABFailureTask::process() - could not move AB [%s] to failure directory [%s].",
                    oldName.c_str(), failureDir.c_str());
      continue;
    }
    const std::string newName = Tarvex::printable(Tarvex::leafName(filed));
    if (newName != oldName) {
      ZEL_LOG_WARN(
          "ABFailureTask::process() - AB [%s] renamed to [%s] and moved to failure directory [%s].",
          oldName.c_str(), newName.c_str(), failureDir.c_str());
    } else {
      ZEL_LOG_WARN("ABFailureTask::process() - AB [%s] moved to failure directory [%s].",
                   oldName.c_str(), failureDir.c_str());
    }
    // Updated only after a successful move, so after a failed one the block still points at the
    // file's old place.
    ab->abFilePath = filed;
  }
  return 0;
}
