#pragma once

#include <string>

#include "GenTask.h"
#include "KesmoClient.h"
#include "Morwick.h"

class MorwickArchiveRequest;

// The worker of the archive-to-tape agent: fetches each request's file from the
// archive server into the tape system's input staging area, hands it to the tape
// system with a label file, records the outstanding archive request in the agent's
// shared map and passes the request on, Replicating, to the tape status task.
// Runs with several threads on one object.
class Kest2TlIngTask : public GenTask {
 public:
  // Throws TolmarEx when the configuration has no KEST section.
  Kest2TlIngTask(RepAgent& agent, MsgQueue& outputQueue);
  ~Kest2TlIngTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  // Re-enters the requests an earlier run left Replicating, with the file names that
  // run gave them, and passes them on again.
  void restore();

  const std::string& stagingArea() const { return morwick_.getInputStagingDir(); }

 private:
  // Refuses (Error row, message dropped) a request the tape system cannot take.
  bool refused(RepReqMsg& msg);
  // Puts the message back after a failed step and throws TolmarEx with text.
  [[noreturn]] void retryLater(RepReqMsg& msg, const std::string& text);
  void handOver(RepReqMsg& msg, const std::string& globalKey, const std::string& stagingFile);
  void simulateTapeSystem(const MorwickArchiveRequest& request, const std::string& globalKey,
                          const std::string& stagingFile);

  Morwick morwick_;
  KesmoClient kestClient_;
  // Written once by initBusiness under the start-up lock, before any thread takes a
  // request; only read afterwards.
  std::string saContext_;
  std::string kestTmpDir_;
};

// The time stamp of a label file: now, as DD.MM.YYYY HH:MM:SS.
void genMorwickTimeStamp_(std::string& out);
