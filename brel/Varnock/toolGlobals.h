// Varnock's state: the skeleton's fields, the request with its media type and stage,
// the unit sizes in blocks, and the options.
#pragma once

#include "amRecords.h"
#include "toolSkeleton.h"

constexpr int MQ_PATH_SIZE = 4096;

struct GLOBALS : GLOBALS_COMMON {
  char gDataStage[MQ_PATH_SIZE] = "";
  double gMaxUnitSize = 0;
  double gSplitSize = 0;
  AM_MEDIA gMedia = {};
  AM_MED_TYPE gMediaType = {};
  char* gCmdLineArgs = nullptr;  // MQ_PATH_SIZE bytes: the command-line words
  char* gDbArgs = nullptr;       // the database option text
  int gNumMedia = 0;
  int gNumMediaFound = 0;
  bool gForce = false;
  bool gContent = false;
  // -1 not given (counts as on), 0 or 1.
  int gCheckDate = -1;
  int gCheckSize = -1;
  int gPack = -1;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
