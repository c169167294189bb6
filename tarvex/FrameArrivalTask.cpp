/*
 * Keeps blocks back until their missing files exist, then puts them in the outgoing list as
 * AB_FRAMES_AVAILABLE. process() registers new arrivals and, when the interval has passed, polls
 * the staging directory and then the files' own paths. Both polls report through fileArrived(),
 * which counts down the block's open files and calls completeBlock() at zero. The maps hold plain
 * pointers to the blocks and to the files inside them, so a block's file lists must not change
 * while it is held.
 */
#include "FrameArrivalTask.h"

#include <ace/OS_NS_sys_time.h>
#include <boost/filesystem/operations.hpp>

#include <vector>

#include "AssociationBlock.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexFileSystem.h"
#include "TarvexNames.h"
#include "ZelLog.h"
#include "ZelTime.h"

namespace fs = boost::filesystem;

namespace {

const char* const STAGED_SUFFIXES[] = {".Z", ".fz"};

// An unreadable clock reads as -1 s, so the next wake-up polls.
ACE_Time_Value now() { return ACE_OS::gettimeofday(); }

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A path whose status cannot be read counts as absent, so its block just goes on waiting until a
// later poll.
bool existsExactly(const fs::path& path) {
  boost::system::error_code error;
  return fs::exists(path, error) && !error;
}

std::string blockName(const AssociationBlock* ab) {
  return Tarvex::printable(Tarvex::leafName(ab->abFilePath));
}

}  // namespace

FrameArrivalTask::FrameArrivalTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumFrameArrivalTaskThreads"),
                config.getAceTimeValue("StagingDirPollingInterval"),
                config.getBool("PerformABPrioritisation"), "FrameArrivalTask"),
      config(config),
      stagingDirPath(config.getString("StagingDir")),
      pollingInterval(config.getAceTimeValue("StagingDirPollingInterval")),
      nextPollingTime(now()) {}

// pendingABMap has each held block once, as its key, so each gets one release. The file maps only
// borrow pointers into these blocks and are not followed here.
FrameArrivalTask::~FrameArrivalTask() {
  for (PendingABMap::value_type& held : pendingABMap) held.first->release();
}

int FrameArrivalTask::open(void* args) {
  if (!configuredDir(config.getString("StagingDir"), "StagingDir", "FrameArrivalTask::open()",
                     stagingDirPath))
    return -1;
  return BasicTask::open(args);
}

bool FrameArrivalTask::canProcessMessage(const ACE_Message_Block* message) {
  return takesBlockIn(message, AB_FRAMES_PENDING, "FrameArrivalTask");
}

int FrameArrivalTask::process(MessageList& msgList) {
  // What stays in msgList is forwarded, so it is emptied first; only completed blocks are put
  // back, and the others remain in the maps.
  MessageList arrived;
  arrived.swap(msgList);
  for (ACE_Message_Block* message : arrived) {
    AssociationBlock* const ab = dynamic_cast<AssociationBlock*>(message);
    if (ab == nullptr)
      TARVEX_FATAL_ABORT(
          "FrameArrivalTask::process() - message is not an AssociationBlock object.");
    registerBlock(ab, msgList);
  }

  // Wake-ups caused by messages can come much faster than the interval; new blocks are registered
  // on each, but the disk is searched only when the time has passed. Blocks completed above are
  // still in msgList and go on.
  if (!(nextPollingTime < now())) {
    ZEL_LOG_DEBUG("FrameArrivalTask::process() - not polling staging directory yet.");
    return 0;
  }
  pollStagingDirectory(msgList);
  pollFinalLocations(msgList);

  // Counted from the end of the poll, so a poll that takes longer than the interval is not
  // followed at once by another.
  nextPollingTime = now() + pollingInterval;
  ZEL_LOG_DEBUG("FrameArrivalTask::process() - next staging directory poll at %s.",
                ZelTime::asISOTimeString(nextPollingTime).c_str());
  return 0;
}

void FrameArrivalTask::registerBlock(AssociationBlock* ab, MessageList& msgList) {
  ZEL_LOG_DEBUG("FrameArrivalTask::process() - considering AB [%s].", blockName(ab).c_str());
  unsigned waiting = 0;
  for (ABFile& raw : ab->rawFiles) {
    if (raw.fileState == FILE_AVAILABLE) continue;
    ++waiting;
    // Several blocks, or several entries of one block, may wait for the same leaf name, hence a
    // list per name. filePath must stay as it is while the file is pending, since forgetLeaf()
    // derives the key from it again.
    rawFileLeafMap[Tarvex::leafName(raw.filePath)].push_back(&raw);
    pendingRawFileMap[&raw] = ab;
  }
  for (ABFile& calib : ab->mcalibFiles) {
    if (calib.fileState == FILE_AVAILABLE) continue;
    ++waiting;
    pendingMCalibFileMap[&calib] = ab;
  }
  // A block that waits for nothing must not be held with nothing to release it.
  if (waiting == 0) {
    completeBlock(ab, msgList);
    return;
  }
  // Two missing raw files and one missing calibration file give 3, and the third fileArrived()
  // call releases the block.
  pendingABMap[ab] = waiting;
}

void FrameArrivalTask::pollStagingDirectory(MessageList& msgList) {
  const std::string stagingDir = stagingDirPath.string();
  ZEL_LOG_DEBUG("FrameArrivalTask::process() - polling staging directory [%s] for raw files.",
                stagingDir.c_str());
  // The names are collected before any file is moved, because moving files out of a directory
  // while iterating over it makes the listing unreliable.
  std::vector<fs::path> entries;
  boost::system::error_code error;
  for (fs::directory_iterator it(stagingDirPath, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  // A listing that breaks off half-way is dropped as a whole; nothing has been moved yet, and the
  // next poll starts afresh.
  if (error) {
    ZEL_LOG_ERROR(
        "FrameArrivalTask::process() - could not list staging directory [%s] [error: %s].",
        stagingDir.c_str(), error.message().c_str());
    return;
  }

  for (const fs::path& entry : entries) {
    const std::string name = Tarvex::leafName(entry);
    boost::system::error_code statusError;
    if (fs::is_directory(entry, statusError)) {
      ZEL_LOG_DEBUG("FrameArrivalTask::process() - ignoring directory [%s].",
                    Tarvex::printable(name).c_str());
      continue;
    }
    ZEL_LOG_DEBUG("FrameArrivalTask::process() - found raw file [%s].",
                  Tarvex::printable(name).c_str());
    // The blocks ask for the uncompressed name: img.fits.fz (11 characters) loses .fz and is
    // looked up as img.fits, while the suffix is kept for the destination. A name without a known
    // suffix is looked up unchanged.
    std::string lookupName = name;
    std::string suffix;
    for (const char* ending : STAGED_SUFFIXES) {
      if (endsWith(name, ending)) {
        suffix = ending;
        lookupName = name.substr(0, name.size() - suffix.size());
        break;
      }
    }
    // find() is used because operator[] would add an empty list for each unknown name, and
    // placeStagedFile() takes front() of the list without testing it.
    if (rawFileLeafMap.find(lookupName) == rawFileLeafMap.end()) {
      ZEL_LOG_DEBUG("FrameArrivalTask::process() - ignoring unmatched raw file [%s].",
                    Tarvex::printable(name).c_str());
      continue;
    }
    placeStagedFile(entry, lookupName, suffix, msgList);
  }
}

void FrameArrivalTask::placeStagedFile(const fs::path& stagedFile, const std::string& lookupName,
                                       const std::string& suffix, MessageList& msgList) {
  // A copy: each arrival takes its file out of the map's list.
  const std::list<ABFile*> waiting = rawFileLeafMap[lookupName];
  // The suffix is put back, so a compressed frame lands beside the expected path as, for example,
  // img.fits.fz; filePath itself stays without it.
  const fs::path firstPath(waiting.front()->filePath.string() + suffix);
  fs::path placed = firstPath;
  if (Tarvex::moveFile(stagedFile, placed, Tarvex::FS_DIR_CREATE | Tarvex::FS_FILE_OVERWRITE) !=
      0) {
    // The file stays in the staging directory and is tried again at the next poll.
    ZEL_LOG_ERROR("FrameArrivalTask::process() - could not move raw file [%s -> %s].",
                  Tarvex::printable(stagedFile.string()).c_str(),
                  Tarvex::printable(firstPath.string()).c_str());
    return;
  }
  ZEL_LOG_DEBUG("FrameArrivalTask::process() - raw file moved [%s -> %s].",
                Tarvex::printable(stagedFile.string()).c_str(),
                Tarvex::printable(placed.string()).c_str());
  // Only after the move succeeded: this can complete the block and send it on.
  fileArrived(waiting.front(), pendingRawFileMap, msgList);

  // Other blocks that wait for a frame of the same name get it at their own paths;
  // one that cannot be given it keeps waiting.
  for (std::list<ABFile*>::const_iterator it = std::next(waiting.begin()); it != waiting.end();
       ++it) {
    const fs::path otherPath((*it)->filePath.string() + suffix);
    // Two entries with the same path need no second copy; the file is already there, and the entry
    // is simply counted as arrived.
    if (otherPath != placed && Tarvex::shareFile(placed, otherPath) != 0) {
      ZEL_LOG_ERROR(
          "FrameArrivalTask::process() - could not place raw file [%s] at [%s] as well; it stays "
          "pending.",
          Tarvex::printable(placed.string()).c_str(),
          Tarvex::printable(otherPath.string()).c_str());
      continue;
    }
    ZEL_LOG_DEBUG("FrameArrivalTask::process() - raw file placed [%s -> %s].",
                  Tarvex::printable(placed.string()).c_str(),
                  Tarvex::printable(otherPath.string()).c_str());
    fileArrived(*it, pendingRawFileMap, msgList);
  }
}

void FrameArrivalTask::pollFinalLocations(MessageList& msgList) {
  ZEL_LOG_DEBUG("FrameArrivalTask::process() - polling for raw files in final locations.");
  // The hits are collected first because fileArrived() erases from the very map being walked,
  // which would invalidate the loop's iterator. The pointers stay good meanwhile, as completed
  // blocks only move to msgList and are not released here.
  std::vector<ABFile*> found;
  for (const PendingFileMap::value_type& entry : pendingRawFileMap) {
    if (existsExactly(entry.first->filePath)) found.push_back(entry.first);
  }
  for (ABFile* raw : found) {
    ZEL_LOG_DEBUG("FrameArrivalTask::process() - found raw file [%s].",
                  Tarvex::printable(raw->filePath.string()).c_str());
    fileArrived(raw, pendingRawFileMap, msgList);
  }

  ZEL_LOG_DEBUG("FrameArrivalTask::process() - polling for calib files in final locations.");
  found.clear();
  for (const PendingFileMap::value_type& entry : pendingMCalibFileMap) {
    if (existsExactly(entry.first->filePath)) found.push_back(entry.first);
  }
  for (ABFile* calib : found) {
    ZEL_LOG_DEBUG("FrameArrivalTask::process() - found calib file [%s].",
                  Tarvex::printable(calib->filePath.string()).c_str());
    fileArrived(calib, pendingMCalibFileMap, msgList);
  }
}

// Shared end of both polls. The entry leaves the file map and the block's count drops together,
// which keeps the count equal to the entries left.
void FrameArrivalTask::fileArrived(ABFile* file, PendingFileMap& pendingMap, MessageList& msgList) {
  const PendingFileMap::iterator entry = pendingMap.find(file);
  // A file that is no longer pending is ignored, so no arrival is counted twice.
  if (entry == pendingMap.end()) return;
  AssociationBlock* const ab = entry->second;
  pendingMap.erase(entry);
  // The map's address tells raw files from calibration files; only raw files were entered under
  // their leaf names.
  if (&pendingMap == &pendingRawFileMap) forgetLeaf(file);
  file->fileState = FILE_AVAILABLE;
  const PendingABMap::iterator count = pendingABMap.find(ab);
  if (count != pendingABMap.end() && --count->second == 0) completeBlock(ab, msgList);
}

void FrameArrivalTask::forgetLeaf(ABFile* file) {
  const RawFileLeafMap::iterator entry = rawFileLeafMap.find(Tarvex::leafName(file->filePath));
  if (entry == rawFileLeafMap.end()) return;
  // Removes by pointer, so entries of the same name survive. Dropping an emptied list below keeps
  // the rule that a name found in the map has at least one waiting file.
  entry->second.remove(file);
  // Blocks that wait for a frame of the same name elsewhere keep their entry.
  if (entry->second.empty()) rawFileLeafMap.erase(entry);
}

void FrameArrivalTask::completeBlock(AssociationBlock* ab, MessageList& msgList) {
  ZEL_LOG_INFO("FrameArrivalTask::process() - all frames available for AB [%s].",
               blockName(ab).c_str());
  // Does nothing for a block that registerBlock() found complete, as it was never entered.
  // Otherwise it invalidates the caller's iterator, which fileArrived() does not use again.
  pendingABMap.erase(ab);
  ab->abState = AB_FRAMES_AVAILABLE;
  msgList.push_back(ab);
}
