#pragma once

#include "KestFileDAOSyb.h"
#include "ReplicationAgentService.h"
#include "ReplicationRequestDAOSyb.h"
#include "ServiceConnectionSyb.h"

// The agent's database service, shared by all its tasks.
class DbCon : public ReplicationAgentService<KestFileDAOSyb, ReplicationRequestDAOSyb,
                                             ServiceConnectionSyb> {
 public:
  using ReplicationAgentService<KestFileDAOSyb, ReplicationRequestDAOSyb,
                                ServiceConnectionSyb>::ReplicationAgentService;
};
