#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

#include "BasicTask.h"

class TarvexConfig;

// The head of the pipeline and its only source of blocks: every polling interval it
// takes the AB files of the submission directory into the processing directory and
// sends one block per file on.
class ABReceiverTask : public BasicTask {
 public:
  explicit ABReceiverTask(const TarvexConfig& config);

  int open(void* args = 0) override;
  bool canProcessMessage(const ACE_Message_Block* message) override;
  int process(MessageList& msgList) override;

 private:
  // Creates, marks and moves the block of one AB file; false when no block could be
  // allocated (the file stays for the next scan).
  bool receive(const boost::filesystem::path& abFile, MessageList& msgList);

  const TarvexConfig& config;
  const std::string abExtension;
  boost::filesystem::path submissionDirPath;
  boost::filesystem::path processingDirPath;
  const ACE_Time_Value pollingInterval;
  // Touched only by the one service thread, which is why the thread count is fixed.
  ACE_Time_Value nextPollingTime;
};
