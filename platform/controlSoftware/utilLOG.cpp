/*
 * Writes log lines that pass the process-wide level to the shared stream, flushing each one, and
 * turns error stacks into such lines.
 */
#include "utilLOG.h"

#include <cstdarg>

int utilLOG::level_ = 1;
FILE* utilLOG::stream_ = nullptr;

void utilLOG::Log(int level, const char* location, const char* format, ...) const {
  if (level > level_ || format == nullptr) return;
  FILE* out = stream_ ? stream_ : stderr;
  std::fprintf(out, "%d %s: ", level, location ? location : "");
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
  std::fflush(out);
}

void utilLOG::LogFlushError(const vrmERROR* stack, int severity, int level) const {
  if (stack == nullptr) return;
  const char* kind = severity <= 2 ? "WARNING" : "ERROR";
  for (int i = 0; i < stack->NoOfErrors(); ++i) {
    const vrmERROR_RECORD* record = stack->Record(i);
    // The record text is passed as an argument, so a percent sign in it is printed as it stands.
    Log(level, record->location, "%s: %s %s", kind, record->moduleId, record->text);
  }
  std::fflush(stream_ ? stream_ : stderr);
}
