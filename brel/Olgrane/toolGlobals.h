// Olgrane's state: the skeleton's fields, the request's stage, the -f file and the
// options.
#pragma once

#include "toolSkeleton.h"

// Paths of the stage and of the -f file hold this much, the terminator included.
constexpr int MI_PATH_SIZE = 4096;

struct GLOBALS : GLOBALS_COMMON {
  char gDataStage[MI_PATH_SIZE] = "";
  char gFileName[MI_PATH_SIZE] = "";  // relative to gDataStage; empty: the whole request
  char* gScript = nullptr;            // the uncompressed-size script's path
  bool gLower = false;
  bool gUpper = false;
  bool gFull = false;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
