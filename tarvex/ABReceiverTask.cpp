/*
 * Polls a directory and feeds the files it finds into the stream as blocks. The service loop of
 * the base class calls process after a time-out or a forwarded message; process lists the
 * submission directory once nextPollingTime has passed and hands files with the configured
 * extension to receive. That creates a block, adds it to the list and moves its file, and the base
 * class forwards the list when process returns. open must have succeeded first, since it sets both
 * directory paths.
 */
#include "ABReceiverTask.h"

#include <ace/OS_NS_sys_time.h>
#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <new>
#include <vector>

#include "AssociationBlock.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexFileSystem.h"
#include "TarvexNames.h"
#include "ZelLog.h"
#include "ZelTime.h"

namespace fs = boost::filesystem;

// The polling interval is also the longest wait on the queue, so the thread wakes to poll although
// nobody sends it work. It must not be zero, which the base class takes as waiting without a
// limit.
ABReceiverTask::ABReceiverTask(const TarvexConfig& config)
    : BasicTask(1, config.getAceTimeValue("SubmissionDirPollingInterval"),
                config.getBool("PerformABPrioritisation"), "ABReceiverTask"),
      config(config),
      abExtension(config.getString("ABFileExtension")),
      pollingInterval(config.getAceTimeValue("SubmissionDirPollingInterval")),
      nextPollingTime(ACE_OS::gettimeofday()) {}

int ABReceiverTask::open(void* args) {
  if (!configuredDir(config.getString("SubmissionDir"), "SubmissionDir", "ABReceiverTask::open()",
                     submissionDirPath))
    return -1;
  if (!configuredDir(config.getString("ProcessingDir"), "ProcessingDir", "ABReceiverTask::open()",
                     processingDirPath))
    return -1;
  // This starts the service thread, which reads both paths, so it has to come last; a bad
  // directory returns -1 with no thread started.
  return BasicTask::open(args);
}

bool ABReceiverTask::canProcessMessage(const ACE_Message_Block* /*message*/) {
  ZEL_LOG_DEBUG("ABReceiverTask::canProcessMessage() - cannot process message.");
  return false;
}

int ABReceiverTask::process(MessageList& msgList) {
  // Holds because canProcessMessage refuses everything, so svc never puts a message into the list.
  if (!msgList.empty()) {
    TARVEX_FATAL_ABORT(
        "ABReceiverTask::process() - message list must be empty at start of method.");
  }
  // A forwarded message also leads here, before the interval is over. With a scan finished at
  // 12:00:00 and an interval of 30 s, a message at 12:00:10 stops here, while the time-out after
  // 12:00:30 gets through.
  if (!(nextPollingTime < ACE_OS::gettimeofday())) {
    ZEL_LOG_DEBUG("ABReceiverTask::process() - not polling submission directory yet.");
    return 0;
  }

  const std::string submissionDir = submissionDirPath.string();
  ZEL_LOG_DEBUG("ABReceiverTask::process() - polling submission directory [%s].",
                submissionDir.c_str());

  // All paths are collected before the first is handled, because receive moves files out of the
  // directory that the iterator is walking.
  std::vector<fs::path> entries;
  boost::system::error_code error;
  for (fs::directory_iterator it(submissionDirPath, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  if (error) {
    // The directory may come back; the next scan tries again.
    ZEL_LOG_ERROR(
        "ABReceiverTask::process() - could not list submission directory [%s] [error: %s].",
        submissionDir.c_str(), error.message().c_str());
    // A listing that broke off part way is dropped whole; nothing has been moved yet.
    entries.clear();
  }

  for (const fs::path& entry : entries) {
    boost::system::error_code statusError;
    if (fs::is_directory(entry, statusError)) {
      ZEL_LOG_DEBUG("ABReceiverTask::process() - ignoring directory [%s].",
                    Tarvex::printable(Tarvex::leafName(entry)).c_str());
      continue;
    }
    if (Tarvex::extensionOf(entry) != abExtension) {
      ZEL_LOG_DEBUG("ABReceiverTask::process() - ignoring non-AB file [%s].",
                    Tarvex::printable(entry.string()).c_str());
      continue;
    }
    // Blocks already in the list are still forwarded after this early end.
    if (!receive(entry, msgList)) break;
  }

  // Reckoned after the work, so the interval is the pause between two scans, however long a scan
  // takes.
  nextPollingTime = ACE_OS::gettimeofday() + pollingInterval;
  ZEL_LOG_DEBUG("ABReceiverTask::process() - next submission directory poll at %s.",
                ZelTime::asISOTimeString(nextPollingTime).c_str());
  return 0;
}

bool ABReceiverTask::receive(const fs::path& abFile, MessageList& msgList) {
  const std::string name = Tarvex::printable(Tarvex::leafName(abFile));
  ZEL_LOG_DEBUG("ABReceiverTask::process() - found AB file [%s].",
                Tarvex::printable(abFile.string()).c_str());

  AssociationBlock* const ab = new (std::nothrow) AssociationBlock(abFile);
  if (ab == nullptr) {
    // The file stays in the submission directory and is taken at a later scan.
    errno = ENOMEM;
    ZEL_LOG_ERROR(
        "ABReceiverTask::process() - unable to allocate a new AssociationBlock for AB [%s].",
        name.c_str());
    return false;
  }
  ZEL_LOG_INFO("ABReceiverTask::process() - AB [%s] received.", name.c_str());
  ab->abState = AB_RECEIVED;
  // Listed before the checks, so a refused block also travels on, as AB_FAILED. From here on the
  // result is true even for a failed block, as false would end the scan for the remaining files.
  msgList.push_back(ab);

  // Its name goes into the join block and the Condor submit files later on.
  if (Tarvex::hasControlCharacter(Tarvex::leafName(abFile))) {
    ZEL_LOG_ERROR(
        "ABReceiverTask::process() - AB file name [%s] holds a control character; the AB is "
        "failed.",
        name.c_str());
    ab->abState = AB_FAILED;
    return true;
  }
  if (Tarvex::changesJobArguments(Tarvex::leafName(abFile))) {
    ZEL_LOG_ERROR(
        "ABReceiverTask::process() - AB file name [%s] holds a blank or a double quote, which "
        "would change the "
        "arguments of its Condor jobs; the AB is failed.",
        name.c_str());
    ab->abState = AB_FAILED;
    return true;
  }
  if (Tarvex::moveFile(ab->abFilePath, processingDirPath, ab->abFilePath,
                       Tarvex::FS_DEFAULT_FLAGS) != 0) {
    ZEL_LOG_ERROR(
        "ABReceiverTask::process() - could not move AB [%s] to processing directory [%s].",
        name.c_str(), processingDirPath.string().c_str());
    ab->abState = AB_FAILED;
    return true;
  }
  ZEL_LOG_DEBUG("ABReceiverTask::process() - AB [%s] moved to processing directory [%s].",
                name.c_str(), processingDirPath.string().c_str());
  return true;
}
