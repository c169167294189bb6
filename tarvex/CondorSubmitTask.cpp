/*
 * Turns a block whose frames are on disk into Condor jobs. open() fixes the scheduled directory
 * before the service threads start; process() then passes each block to submitBlock(), which makes
 * a working directory, submits, moves the block file and, for a block that is not itself a join
 * block, writes a follow-up block into the submission directory. That follow-up names the markers
 * of the jobs just submitted, so both must be built from the same working directory, block name
 * and extension count. The outcome travels in abState; the list itself is left as it came.
 */
#include "CondorSubmitTask.h"

#include <ace/OS_NS_sys_time.h>
#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "AssociationBlock.h"
#include "CondorSubmit.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexFileSystem.h"
#include "TarvexNames.h"
#include "ZelLog.h"

namespace fs = boost::filesystem;

namespace {

// One directory under an existing parent; an existing directory is reused (two
// blocks of one name submitted in the same second share it).
bool makeWorkingDir(const fs::path& dir) {
  // The result of create_directory() is ignored because it is false for a directory that was
  // already there; the is_directory() test alone decides. Only one level is made, so a missing
  // parent, or a plain file of that name, gives false.
  boost::system::error_code error;
  fs::create_directory(dir, error);
  boost::system::error_code statusError;
  return fs::is_directory(dir, statusError);
}

}  // namespace

// Serves both ways: submitBlock() compares a block's recipe with it, and joinBlockText() writes
// it, which is how a generated block is recognised when it comes back.
const std::string CondorSubmitTask::JOIN_RECIPE = "join";

// config is kept by reference and read again in open() and writeJoinBlock(), so it must outlive
// the task.
CondorSubmitTask::CondorSubmitTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumCondorSubmitTaskThreads"), ACE_Time_Value::zero,
                config.getBool("PerformABPrioritisation"), "CondorSubmitTask"),
      config(config),
      numFITSExtensions(config.getUnsignedInt("NumFITSExtensions")),
      condorUser(config.getString("CondorUser")),
      condorBaseDir(config.getString("CondorBaseDir")),
      processABCmd(config.getString("ProcessABCmd")),
      joinABCmd(config.getString("JoinABCmd")),
      condorSubmitCmd(config.getString("CondorSubmitCmd")),
      condorSubmitDAGCmd(config.getString("CondorSubmitDAGCmd")),
      abFileExtension(config.getString("ABFileExtension")) {}

int CondorSubmitTask::open(void* args) {
  // submitBlock() relies on scheduledDirPath, so a bad directory ends here with -1 before any
  // thread is started.
  if (!configuredDir(config.getString("ScheduledDir"), "ScheduledDir", "CondorSubmitTask::open()",
                     scheduledDirPath))
    return -1;
  return BasicTask::open(args);
}

bool CondorSubmitTask::canProcessMessage(const ACE_Message_Block* message) {
  return takesBlockIn(message, AB_FRAMES_AVAILABLE, "CondorSubmitTask");
}

int CondorSubmitTask::process(MessageList& msgList) {
  for (ACE_Message_Block* message : msgList) {
    AssociationBlock* const ab = dynamic_cast<AssociationBlock*>(message);
    if (ab == nullptr)
      TARVEX_FATAL_ABORT(
          "CondorSubmitTask::process() - message is not an AssociationBlock object.");
    // The result is read from abState, not returned: a failed block stays in the list and is
    // forwarded like the others.
    submitBlock(*ab);
  }
  return 0;
}

void CondorSubmitTask::submitBlock(AssociationBlock& ab) {
  // The name the jobs are submitted with: they name their markers after it, so the
  // join block is derived from it too, whatever name the filing gives the block.
  const std::string abId = Tarvex::leafName(ab.abFilePath);
  // name is for the log lines only; paths, markers and the join block use the raw abId.
  const std::string name = Tarvex::printable(abId);
  // Tested before anything is created or submitted, so a block refused here leaves no directory
  // and no jobs behind.
  if (Tarvex::changesJobArguments(abId)) {
    ZEL_LOG_ERROR(
        "CondorSubmitTask::process() - AB name [%s] holds a blank, a double quote or a control "
        "character, which would "
        "change the arguments of its Condor jobs; the AB is failed.",
        name.c_str());
    ab.abState = AB_FAILED;
    return;
  }

  // For a block night1.ab at second 1000 this gives <CondorBaseDir>/night1.ab-1000, so a later
  // resubmission under the same name gets a directory of its own.
  std::ostringstream dir;
  dir << condorBaseDir << "/" << abId << "-"
      << static_cast<long long>(ACE_OS::gettimeofday().sec());
  const std::string workingDir = dir.str();
  if (!makeWorkingDir(workingDir)) {
    ZEL_LOG_ERROR("submitAbToCondor - could not create directory %s",
                  Tarvex::printable(workingDir).c_str());
    ab.abState = AB_FAILED;
    return;
  }

  // The command that does not apply is passed as an empty string: a join block carries only
  // joinABCmd, any other block only processABCmd.
  const bool isJoinBlock = ab.recipe == JOIN_RECIPE;
  const std::string processCmd = isJoinBlock ? std::string() : processABCmd;
  const std::string joinCmd = isJoinBlock ? joinABCmd : std::string();
  // The routine gives -1 when any of the block's jobs was not submitted.
  if (CondorSubmit::submitAbToCondor(ab.abFilePath.string(), static_cast<int>(numFITSExtensions),
                                     condorUser, condorBaseDir, processCmd, joinCmd,
                                     condorSubmitCmd, condorSubmitDAGCmd, workingDir) != 0) {
    ZEL_LOG_ERROR("CondorSubmitTask::process() - could not submit AB [%s] to Condor.",
                  name.c_str());
    ab.abState = AB_FAILED;
    return;
  }
  ZEL_LOG_INFO("CondorSubmitTask::process() - submitted AB [%s] to Condor.", name.c_str());
  // Set as soon as the jobs are submitted; the steps below can still turn it into AB_FAILED, so a
  // block leaves as scheduled only when they succeed too.
  ab.abState = AB_SCHEDULED;

  const std::string scheduledDir = scheduledDirPath.string();
  fs::path filed;
  if (Tarvex::moveFile(ab.abFilePath, scheduledDirPath, filed, Tarvex::FS_FILE_RENAME) != 0) {
    ZEL_LOG_ERROR(
        "CondorSubmitTask::process() - could not move AB [%s] to scheduled directory [%s].",
        name.c_str(), scheduledDir.c_str());
    // The jobs are already submitted at this point; abFilePath keeps the old location and no join
    // block is written.
    ab.abState = AB_FAILED;
    return;
  }
  const std::string newName = Tarvex::printable(Tarvex::leafName(filed));
  if (newName != name) {
    ZEL_LOG_DEBUG(
        "CondorSubmitTask::process() - AB [%s] renamed to [%s] and moved to scheduled directory "
        "[%s].",
        name.c_str(), newName.c_str(), scheduledDir.c_str());
  } else {
    ZEL_LOG_DEBUG("CondorSubmitTask::process() - AB [%s] moved to scheduled directory [%s].",
                  name.c_str(), scheduledDir.c_str());
  }
  // The tasks downstream must see the block where it now lies. abId was taken before the move and
  // still carries the name the jobs know.
  ab.abFilePath = filed;

  // Without its join block the block's results would never be joined: the block is
  // failed so that an operator sees it.
  if (!isJoinBlock && writeJoinBlock(workingDir, abId) != 0) ab.abState = AB_FAILED;
}

std::string CondorSubmitTask::joinBlockName(const std::string& abId) {
  // night1.ab has 9 characters, so 6 are kept and the result is night1_join.ab. A name shorter
  // than three characters keeps nothing and gives _join.ab, where a plain subtraction would wrap
  // round.
  const std::string::size_type keep = abId.size() >= 3 ? abId.size() - 3 : 0;
  return abId.substr(0, keep) + "_join.ab";
}

std::string CondorSubmitTask::joinBlockText(const std::string& workingDir, const std::string& abId,
                                            unsigned numExtensions) {
  std::ostringstream text;
  text << "RECIPE " << JOIN_RECIPE << "\n";
  // Extensions count from 1, matching the marker names; with numExtensions 0 only the RECIPE line
  // is written.
  for (unsigned ext = 1; ext <= numExtensions; ++ext) {
    char number[16];
    // Two digits are the minimum, not a limit: 3 becomes 03 and 100 stays 100.
    std::snprintf(number, sizeof number, "%02u", ext);
    text << "MCALIB VIRTUAL " << workingDir << "/" << abId << "." << number << ".done 0\n";
  }
  return text.str();
}

int CondorSubmitTask::writeJoinBlock(const std::string& workingDir, const std::string& abId) const {
  const std::string joinName = joinBlockName(abId);
  const fs::path target = fs::path(config.getString("SubmissionDir")) / joinName;
  // The receiver scans the submission directory for the AB extension: the file is
  // written under a name with another one and renamed when complete.
  std::string suffix = ".tmp";
  // With .tmp configured as the block extension, the half-written file would itself look like a
  // block, hence the other suffix.
  if (suffix == abFileExtension) suffix = ".part";
  // It lies beside the target so that the rename stays within one directory and the complete file
  // appears in one step.
  const fs::path temporary = target.parent_path() / ("." + joinName + suffix);
  const std::string targetText = Tarvex::printable(target.string());

  std::ofstream out(temporary.string().c_str(), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    ZEL_LOG_ERROR("CondorSubmitTask::process() - could not open join block file [%s] for AB [%s].",
                  Tarvex::printable(temporary.string()).c_str(), Tarvex::printable(abId).c_str());
    return -1;
  }
  out << joinBlockText(workingDir, abId, numFITSExtensions);
  // Closing flushes what is still buffered, so a full disk may show only now; the stream is
  // therefore tested after it, not before.
  out.close();
  boost::system::error_code error;
  if (!out) {
    ZEL_LOG_ERROR("CondorSubmitTask::process() - could not write join block file [%s] for AB [%s].",
                  Tarvex::printable(temporary.string()).c_str(), Tarvex::printable(abId).c_str());
  } else {
    fs::rename(temporary, target, error);
    if (!error) {
      ZEL_LOG_DEBUG("CondorSubmitTask::process() - join block [%s] written for AB [%s].",
                    targetText.c_str(), Tarvex::printable(abId).c_str());
      return 0;
    }
    ZEL_LOG_ERROR(
        "CondorSubmitTask::process() - could not rename join block file to [%s] for AB [%s] "
        "[error: %s].",
        targetText.c_str(), Tarvex::printable(abId).c_str(), error.message().c_str());
  }
  // Reached after a failed write or rename. The clean-up is best effort: its own error is ignored
  // and the result is -1 either way.
  fs::remove(temporary, error);
  return -1;
}
