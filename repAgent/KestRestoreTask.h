#pragma once

#include <string>

#include "GenTask.h"
#include "KesmoClient.h"

// The worker of the tape-to-archive agent: hands each file the tape system has
// delivered to the archive server with the restore command; on success the request
// goes on, Replicated, to the report task and the delivered copy is deleted; on
// failure the row is set Error and the request is tried again after a short pause.
// Runs with several threads on one object.
class KestRestoreTask : public GenTask {
 public:
  KestRestoreTask(RepAgent& agent, MsgQueue& outputQueue);
  ~KestRestoreTask() override;

  int svc() override;
  // Serves requests until the task is stopped.
  void srvBusiness() override;
  // Throws TolmarEx when the configuration has no KEST section.
  void initBusiness() override;
  // Passes the rows an earlier run left Replicated on to the report task.
  void restore();

  const std::string& tlOutputDir() const { return tlOutputDir_; }
  // Where the tape system delivers the file of request.
  std::string sourceFile(const ReplicationRequest& request);

 private:
  void restoreOne(RepReqMsg& msg);

  // Written once by initBusiness under the start-up lock, before any thread takes a
  // request; only read afterwards.
  std::string tlOutputDir_;
  KesmoClient kestClient_;
};
