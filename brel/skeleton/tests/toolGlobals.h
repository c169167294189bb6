// The test tool's state: the skeleton's fields and nothing more.
#pragma once

#include "toolSkeleton.h"

struct GLOBALS : GLOBALS_COMMON {};

extern GLOBALS globals;
extern const TOOL_DESCRIPTION toolDescription;
