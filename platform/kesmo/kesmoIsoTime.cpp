#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "kesmo.h"

extern "C" {

const char* kesmoGenIsoTime(int precision) {
  // One buffer per thread: several task threads take time stamps at once.
  static thread_local char text[64];
  if (precision < 0) precision = 0;
  if (precision > 6) precision = 6;
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  if (precision > 0) {
    long fraction = now.tv_usec;
    for (int i = precision; i < 6; ++i) fraction /= 10;
    std::snprintf(text + length, sizeof(text) - length, ".%0*ld", precision, fraction);
  }
  return text;
}

}  // extern "C"
