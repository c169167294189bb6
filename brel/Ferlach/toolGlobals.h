// Ferlach's state: the skeleton's fields (gDbProc1 is g_dbproc1, gLogFp the current
// volume's log) and its own.
#pragma once

#include <string>
#include <vector>

#include "ad.h"
#include "toolSkeleton.h"

struct GLOBALS : GLOBALS_COMMON {
  AD_CASE g_case = AD_CASE_NONE;
  DBPROCESS* g_dbproc2 = nullptr;  // deletions while gDbProc1 iterates
  std::vector<std::string> g_volume_list;
};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
