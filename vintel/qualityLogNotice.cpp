/*
 * Prints the program's comments, errors and warnings. Each public function starts the argument
 * list, passes it with its own prefix to print, which writes one line to standard output, and ends
 * the list afterwards.
 */
#include "qualityLogNotice.h"

#include <cstdarg>
#include <cstdio>

namespace {

void print(const char* prefix, const char* format, va_list args) {
  std::fputs(prefix, stdout);
  std::vfprintf(stdout, format, args);
  std::fputc('\n', stdout);
}

}  // namespace

extern "C" void e_comment(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print("vintel: ", format, args);
  va_end(args);
}

extern "C" void e_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print("vintel error: ", format, args);
  va_end(args);
}

extern "C" void e_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print("vintel warning: ", format, args);
  va_end(args);
}
