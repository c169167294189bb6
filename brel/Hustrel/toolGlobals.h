// Hustrel's state: the skeleton's fields, the request and unit, their stages and the
// unit's MDS directory.
#pragma once

#include "amRecords.h"
#include "toolSkeleton.h"

constexpr int MC_PATH_SIZE = 4096;

struct GLOBALS : GLOBALS_COMMON {
  char gDataStage[MC_PATH_SIZE] = "";
  bool gKeep = false;
  char gMDSDirectory[33] = "";  // empty: no booking, or a rollback
  char gMediaDataStage[MC_PATH_SIZE] = "";
  AM_MEDIA gMedia = {};
  AM_UNIT gMediaUnit = {};
  char gMediaUnitName[33] = "";
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
