#pragma once

#include <ace/OS_NS_stdlib.h>

#include "ZelLog.h"

// A programming error (unknown parameter name, wrong message class, contradictory
// flags): the FATAL line, then abort so that the core shows where it came from.
#define TARVEX_FATAL_ABORT(fmt, ...)   \
  do {                                 \
    ZEL_LOG_FATAL(fmt, ##__VA_ARGS__); \
    ACE_OS::abort();                   \
  } while (0)
