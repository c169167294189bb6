// The "NONE" method: the bytes copied from source to sink.
#include "press.h"

namespace {
int copy(pfi source, pfi sink) {
  unsigned char buffer[PR_IN_BUFFER_SIZE * 8];
  int got;
  while ((got = source(buffer, sizeof buffer)) > 0) {
    int status = sink(buffer, got);
    if (status < 0) return status;
  }
  return got == PR_END_OF_INPUT || got == 0 ? 0 : got;
}
}  // namespace

int none_comp(pfi source, pfi sink) { return copy(source, sink); }
int none_uncomp(pfi source, pfi sink) { return copy(source, sink); }
