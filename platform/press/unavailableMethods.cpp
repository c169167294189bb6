// The H-compress coders and the ULDA decoder are not part of this build: no caller
// here needs them, so they fail with a status of their own.
#include "press.h"

namespace {
int unavailable(const char* method) {
  pr_format_message(PR_NOT_AVAILABLE, method);
  return PR_NOT_AVAILABLE;
}
}  // namespace

int h_comp(pfi, pfi) { return unavailable("HCMP"); }
int h_uncomp(pfi, pfi) { return unavailable("HCMP"); }
int ulda_uncomp(pfi, pfi) { return unavailable("ULDA"); }
