// The fixed waits of a server client, process-wide: between connection attempts, on a
// full data disk, and the limit of the remote copy test (seconds).
#pragma once

struct VEMCTimeOuts {
  int connectRetry = 5;
  int diskFullWait = 60;
  int rcpTest = 60;
};

// Set by VEMC::setTimeOuts only, before the loop runs.
VEMCTimeOuts& vemcTimeOuts();
