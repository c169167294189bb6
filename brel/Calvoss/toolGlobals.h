// Calvoss's state: the skeleton's fields (gDbProc1 is gDbproc, gLogFp the log) and
// its own.
#pragma once

#include <ctime>
#include <string>

#include "ad.h"
#include "toolSkeleton.h"

struct GLOBALS : GLOBALS_COMMON {
  AD_ARCHNAME gArchive = "";
  bool gArchiveGiven = false;
  time_t gCreateDate = -1;
  std::string gTarget;
  bool gUnmount = false;
  AD_VOLTYPE gVolumeType = "";
  bool gTypeGiven = false;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
