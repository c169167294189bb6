#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

#include "BasicTask.h"

class AssociationBlock;
class TarvexConfig;

// Submits every block whose files are all on disk to Condor in a working directory of
// its own, files it in the scheduled directory and, for an ordinary block, writes the
// join block that waits for the jobs' ".done" markers.
class CondorSubmitTask : public BasicTask {
 public:
  explicit CondorSubmitTask(const TarvexConfig& config);

  int open(void* args = 0) override;
  bool canProcessMessage(const ACE_Message_Block* message) override;
  // Always 0: a block that fails at any step is marked failed and goes on to the
  // failure task, and the next block is submitted as usual.
  int process(MessageList& msgList) override;

  static const std::string JOIN_RECIPE;

  // The join block's file name for a block submitted as abId: its last three
  // characters replaced by "_join.ab".
  static std::string joinBlockName(const std::string& abId);
  // The join block's text: "RECIPE join" and one virtual calibration file per
  // extension, the marker the job of that extension leaves in the working directory.
  static std::string joinBlockText(const std::string& workingDir, const std::string& abId,
                                   unsigned numExtensions);

 private:
  void submitBlock(AssociationBlock& ab);
  // 0, or -1 after the ERROR line.
  int writeJoinBlock(const std::string& workingDir, const std::string& abId) const;

  const TarvexConfig& config;
  const unsigned numFITSExtensions;
  const std::string condorUser;
  const std::string condorBaseDir;
  const std::string processABCmd;
  const std::string joinABCmd;
  const std::string condorSubmitCmd;
  const std::string condorSubmitDAGCmd;
  const std::string abFileExtension;
  boost::filesystem::path scheduledDirPath;
};
