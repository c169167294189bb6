// Sablith: verifies the CHECKSUM and DATASUM keywords of every HDU of a FITS file.
#include "FitsFileHandle.h"
#include "FitsSizeCheck.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: Sablith <filename>\n");
    return 1;
  }
  const char* path = argv[1];
  if (const int refused = fitsCheckDeclaredSize(path)) return refused;
  FitsFileHandle file;
  if (const int failed = file.open(path, READONLY)) return failed;
  int status = 0;
  while (status == 0) {
    int dataOk = 0;
    int hduOk = 0;
    // 1 correct, 0 keyword missing, -1 wrong: only correct passes.
    if (ffvcks(file.get(), &dataOk, &hduOk, &status) != 0) break;
    if (hduOk != 1) {
      std::fprintf(stderr, "%s : invalid checksum\n", path);
      return 1;
    }
    if (dataOk != 1) {
      std::fprintf(stderr, "%s : invalid datasum\n", path);
      return 1;
    }
    int hduType = 0;
    ffmrhd(file.get(), 1, &hduType, &status);
  }
  return file.finish(status);
}
