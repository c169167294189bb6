#pragma once

#include <string>

#include "GenTask.h"
#include "KesmoClient.h"

// The worker of the local-copy agent: fetches each request's archive file into the
// target directory, where it appears whole and decompressed by a rename from the
// fetch directory, and marks the request Replicated; a failed fetch marks it Error
// and puts it back to be tried again. Runs with several threads on one object.
class Kest2LocalCopyTask : public GenTask {
 public:
  Kest2LocalCopyTask(RepAgent& agent, MsgQueue& outputQueue);
  ~Kest2LocalCopyTask() override;

  int svc() override;
  void srvBusiness() override;
  // Reads the settings (once for all threads) and cleans the fetch directory. Throws
  // TolmarEx while Tasks/KESTToLocalTargetDir is missing or empty.
  void initBusiness() override;

  const std::string& targetDir() const { return targetDir_; }
  bool uniqueName() const { return uniqueName_; }

 private:
  // Refuses a request whose ids cannot be part of a path: Error row, message dropped.
  bool refused(RepReqMsg& msg);
  void failed(RepReqMsg& msg, const std::string& error);
  void delivered(RepReqMsg& msg, const std::string& finalName);

  KesmoClient kestClient_;
  std::string targetDir_;  // written once, under the start-up lock, before any request
  std::string kestTmpDir_;
  bool uniqueName_;
};
