// Tesbrin's state: the skeleton's fields, the request and unit, the stages and the
// MDS directory, the preparation script and its terminal, the file statistics.
#pragma once

#include <csignal>
#include <sys/types.h>

#include "amRecords.h"
#include "toolSkeleton.h"

constexpr int MP_PATH_SIZE = 4096;

struct GLOBALS : GLOBALS_COMMON {
  char gMDSDirectory[MP_PATH_SIZE] = "";
  AM_MEDIA gMedia = {};
  AM_MSTAGE gMediaStage = {};
  char gMediaStagePath[MP_PATH_SIZE] = "";
  AM_UNIT gMediaUnit = {};
  char gMediaUnitName[33] = "";
  int gNumBadStatus = 0;
  int gNumFiles = 0;
  int gNumInRS = 0;
  int gNumNeedReRetrieving = 0;
  int gNumQueued = 0;
  char gRetrievalStagePath[MP_PATH_SIZE] = "";
  const char* gScript = nullptr;
  char gScriptConfigFPath[MP_PATH_SIZE] = "";
  char gScriptLogFileName[MP_PATH_SIZE] = "";
  // Set by the signal handler; the main flow acts on it.
  volatile sig_atomic_t gScriptKill = 0;
  volatile pid_t gScriptProcessId = -1;
  // What a roll-back may touch is known: the stages, the MDS directory, the unit.
  bool gInitialised = false;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
