#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "GenTask.h"

// Head of every agent's chain: polls the replication queue table for Scheduled rows,
// claims each by setting it Pending and passes one message per request on. At start
// it passes on again the rows an earlier run left Pending.
class RepQMonTask : public GenTask {
 public:
  RepQMonTask(RepAgent& agent, MsgQueue& outputQueue);
  ~RepQMonTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;
  void restore();

 private:
  struct Claim {
    RepReqMsg* msg;     // the request passed on once its row is Pending
    bool takenEarlier;  // an earlier claim of this poll covers its row
    // Rows of the poll passed over just before this one, logged in their place.
    std::vector<std::string> passedOverBefore;
    bool accepted(int count) const;
  };
  // Claims the rows of batch and passes their messages on in order; throws the poll's
  // database error, with the messages not passed on left in batch.
  void claimAndPassOn(std::vector<Claim>& batch);
  void passOn(RepReqMsg& msg);
  // The lines an unbatched claim logs before its update, in their order.
  static void logClaim(const Claim& claim);
  static void logPassedOver(const std::vector<std::string>& keys);
};
