/*
 * Formats messages into one shared buffer, errBuf_, which Push then adds to the error stack.
 * Compose must therefore come before Push, and each Compose overwrites the previous text.
 */
#include "ftuBASE.h"

#include <cstdarg>
#include <cstdio>

ftuBASE::ftuBASE() : errBuf_() {}

const char* ftuBASE::Compose(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errBuf_, sizeof errBuf_, format, args);
  va_end(args);
  return errBuf_;
}

utilSTAT ftuBASE::Push(utilERR_SEVERITY severity) {
  return ErrAdd(ftuMODULE, ftuERR_GEN, severity, errBuf_);
}

void ftuBASE::Format(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}
