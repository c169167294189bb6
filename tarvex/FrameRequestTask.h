#pragma once

#include <ace/Time_Value.h>

#include <string>
#include <vector>

#include "BasicTask.h"

class AssociationBlock;
class TarvexConfig;

// Decides for every parsed block which of its files are on disk and asks the archive
// for each missing raw frame through the replication queue. A database failure puts
// the block back into this task's queue for a later try, so no block is lost to it.
class FrameRequestTask : public BasicTask {
 public:
  explicit FrameRequestTask(const TarvexConfig& config);

  bool canProcessMessage(const ACE_Message_Block* message) override;
  // 0, or -1 when a postponed block could not be put back into the queue.
  int process(MessageList& msgList) override;

  // A raw frame counts as present at its path or with one of these appended.
  static const char* const COMPRESSED_SUFFIXES[2];

 private:
  enum Outcome { CONSIDERED, POSTPONED, FAILED };

  Outcome considerBlock(AssociationBlock& ab) const;
  // Fails the block (before any request is made) when a missing raw frame has no
  // file id to ask the archive for; the queue would refuse it on every pass.
  bool hasUnrequestableFrame(AssociationBlock& ab, const std::vector<bool>& present) const;
  // The queue insert's row count, or -1.
  int requestFrame(const std::string& fileId) const;

  const std::string repReqSubmitterID;
  const std::string dbServer;
  const std::string dbUser;
  const std::string dbPassword;  // never logged
  const std::string dbTableName;
  const ACE_Time_Value dbProblemPausePeriod;
};
