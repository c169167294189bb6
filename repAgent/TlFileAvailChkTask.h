#pragma once

#include <map>
#include <string>

#include "GenTask.h"
#include "Morwick.h"
#include "MorwickFileRequest.h"

// Third task of the tape-to-archive agent: keeps every requested file that the tape
// system has not yet delivered and, every Tasks/TLFileAvailCheckPollTime seconds,
// passes the delivered ones on, Ready, to the restore task and sets the rejected
// ones Error. Served by one thread: its maps have no lock.
class TlFileAvailChkTask : public GenTask {
 public:
  TlFileAvailChkTask(RepAgent& agent, MsgQueue& outputQueue);
  ~TlFileAvailChkTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  // Passes the rows an earlier run left Ready on to the restore task.
  void restore();

  // Outstanding file requests, each under its delivery path and its global key.
  const std::map<std::string, MorwickFileRequest>& morwickRetrieveReqs() const {
    return morwickRetrieveReqs_;
  }

 private:
  void registerNewRequests();
  // The held message of a delivered or failed file request, or null; tableKey is set.
  RepReqMsg* messageOf(const MorwickFileRequest& fileRequest, std::string& fileId, int& version,
                       std::string& tableKey);
  void delivered(MorwickFileRequest& fileRequest);
  void failed(MorwickFileRequest& fileRequest);

  Morwick morwick_;
  std::map<std::string, MorwickFileRequest> morwickRetrieveReqs_;
};
