// Logging base of the util library: numbered levels, 1 the most important, 2 to 4 ever
// more detailed. A line is written when its level is at most the process-wide level
// (default 1), to the process-wide stream (default standard error), as
// "<level> <location>: <message>". The settings are process-wide and unlocked: the
// translation units run in one thread.
#pragma once

#include <cstdio>

#include "vrmERROR.h"

#define utilLOG_STR2(x) #x
#define utilLOG_STR(x) utilLOG_STR2(x)
// The source-location text of a log call.
#define utilLOG_LOC __FILE_NAME__ ":" utilLOG_STR(__LINE__)

class utilLOG {
 public:
  static constexpr int MAX_LEVEL = 4;

  utilLOG() = default;
  ~utilLOG() = default;

  void Log(int level, const char* location, const char* format, ...) const
      __attribute__((format(printf, 4, 5)));
  // Writes every record of the stack, oldest first, as a line of the given level
  // ("<severity>: <module> <text>", the severity 2 a WARNING, above it an ERROR), then
  // flushes the stream. The stack itself is left as it is.
  void LogFlushError(const vrmERROR* stack, int severity, int level = 1) const;

  static void Level(int level) { level_ = level; }
  static int Level() { return level_; }
  // Null restores standard error.
  static void Stream(FILE* stream) { stream_ = stream; }

 private:
  static int level_;
  static FILE* stream_;
};
