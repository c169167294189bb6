// Pemdrik's state: the skeleton's fields (gDbProc1 is gDbproc, gLogFp the current
// volume's log, gVerbose, gVersion) and its own.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "ad.h"
#include "toolSkeleton.h"

struct GLOBALS : GLOBALS_COMMON {
  bool gAllowReingest = false;
  AD_ARCHNAME gArchive = "";
  bool gBatch = false;
  AD_CASE gCase = AD_CASE_NONE;
  AD_VOLCRC* gCrc = nullptr;
  time_t gCreateDate = 0;
  char gMfsFileSys[11] = "";
  AD_MNTPOINT gMountPoint = "";
  int gNumFiles = 0;
  int gNumKbytes = 0;
  std::vector<std::string> gPathList;
  size_t gNextPath = 0;
  bool gReingest = false;
  AD_VOLNAME gVolumename = "";
  AD_VOLTYPE gVolumeType = "";
  bool gTypeGiven = false;
  AD_VOLFORMAT gVolumeFormat = "";
  bool gUncompress = false;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
