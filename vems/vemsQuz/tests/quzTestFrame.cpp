// quzTestFrame PATH MJD CHIP [CATEGORY [BYTES]]: writes one frame for the demo and the
// benchmark (a test tool, not a deliverable).
#include <cstdio>
#include <cstdlib>

#include "QuzTestFrame.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Usage: quzTestFrame PATH MJD CHIP [CATEGORY [BYTES]]\n");
    return 2;
  }
  quztest::Frame f;
  f.mjd = std::atof(argv[2]);
  f.chip = argv[3];
  if (argc > 4) f.category = argv[4];
  if (argc > 5) f.bytes = std::atol(argv[5]);
  const int rc = quztest::writeFrame(argv[1], f);
  if (rc != 0) std::fprintf(stderr, "quzTestFrame: cfitsio status %d\n", rc);
  return rc == 0 ? 0 : 1;
}
