#pragma once

#include <ace/Time_Value.h>
#include <boost/filesystem/path.hpp>

#include <list>
#include <map>
#include <string>

#include "BasicTask.h"

class ABFile;
class AssociationBlock;
class TarvexConfig;

// Holds every block that waits for files until all of them are on disk, then passes
// it on. Frames the replication agent delivers into the staging directory are matched
// by name and moved where the blocks want them; every waiting file is also looked for
// at its own path (the join blocks wait that way for their jobs' markers).
class FrameArrivalTask : public BasicTask {
 public:
  explicit FrameArrivalTask(const TarvexConfig& config);
  // Blocks still held are released; their files stay for the start-up recovery.
  ~FrameArrivalTask() override;

  int open(void* args = 0) override;
  bool canProcessMessage(const ACE_Message_Block* message) override;
  // Always 0: a staging file that cannot be placed is reported and tried again at
  // the next poll, so one bad file never stops the pipeline.
  int process(MessageList& msgList) override;

  // The number of blocks held; for the tests and the diagnostics.
  std::size_t pendingBlockCount() const { return pendingABMap.size(); }

 private:
  typedef std::map<AssociationBlock*, unsigned> PendingABMap;
  typedef std::map<std::string, std::list<ABFile*>> RawFileLeafMap;
  typedef std::map<ABFile*, AssociationBlock*> PendingFileMap;

  void registerBlock(AssociationBlock* ab, MessageList& msgList);
  void pollStagingDirectory(MessageList& msgList);
  void placeStagedFile(const boost::filesystem::path& stagedFile, const std::string& lookupName,
                       const std::string& suffix, MessageList& msgList);
  void pollFinalLocations(MessageList& msgList);
  // The file is on disk: marks it, forgets it and completes its block at zero.
  void fileArrived(ABFile* file, PendingFileMap& pendingMap, MessageList& msgList);
  void forgetLeaf(ABFile* file);
  void completeBlock(AssociationBlock* ab, MessageList& msgList);

  const TarvexConfig& config;
  boost::filesystem::path stagingDirPath;
  const ACE_Time_Value pollingInterval;
  ACE_Time_Value nextPollingTime;
  // Touched only by the one service thread, which is why the thread count is fixed.
  // Invariant: a held block's count equals its entries in the two file maps.
  PendingABMap pendingABMap;
  RawFileLeafMap rawFileLeafMap;
  PendingFileMap pendingRawFileMap;
  PendingFileMap pendingMCalibFileMap;
};
