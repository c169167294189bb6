#pragma once

#include <string>

#include "GenTask.h"
#include "Morwick.h"

class MorwickArchiveRequest;

// Third task of the archive-to-tape agent: holds the requests whose files are with
// the tape system and, every Tasks/TLIngStatPollTime seconds, closes those the tape
// system has answered: an OK answer records the tape copy (row Replicated and a new
// archive file row, in one transaction), an error answer sets the row Error. A request
// goes on to the report task only once its outcome is in the database; until then it
// stays waiting, with its status file, and is tried again at the next poll.
// Served by one thread: its map of requests has no lock.
class TlIngStatusTask : public GenTask {
 public:
  TlIngStatusTask(RepAgent& agent, MsgQueue& outputQueue);
  ~TlIngStatusTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  // Passes the rows an earlier run left Replicated on to the report task.
  void restore();

  // The waiting message an answer belongs to, or null. Throws TolmarEx when the
  // answer's global key does not split into file id and version.
  RepReqMsg* getRepReqMsg(MorwickArchiveRequest& request);

  const std::string& trgDiskId() const { return trgDiskId_; }

 private:
  void takeInNewRequests();
  // The message of an answer, or null when there is none or its key is unusable
  // (that answer is then dropped from the shared map).
  RepReqMsg* messageOf(MorwickArchiveRequest& request, const char* kind);
  void archived(MorwickArchiveRequest& request);
  void failed(MorwickArchiveRequest& request);

  Morwick morwick_;
  std::string trgDiskId_;
};
