// Dorrun: writes every file encapsulated in a FITS file back under its stored name.
#include "DorrunOutput.h"
#include "FitsFileHandle.h"

// ffgbyt (raw bytes at the current position) is declared without C linkage.
extern "C" {
#include <fitsio2.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exit status of a failed check of our own (as against a cfitsio status).
constexpr int CHECK_FAILED = 1;

class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool writeAll(const unsigned char* data, size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  bool close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Copies size bytes from dataStart into name. Returns 0 or CHECK_FAILED (after a
// message); a cfitsio failure is left in *status.
int extract(fitsfile* f, const std::string& name, long size, LONGLONG dataStart, int* status) {
  OutputFile out(createOutputFile(name));
  if (!out.isOpen()) {
    std::fprintf(stderr, "Could not create %s\n", name.c_str());
    return CHECK_FAILED;
  }
  std::vector<unsigned char> buffer(std::min<long>(size, 1L << 20));
  ffmbyt(f, dataStart, 0 /* report end of file */, status);
  for (long done = 0; done < size && *status == 0;) {
    const long n = std::min<long>(size - done, static_cast<long>(buffer.size()));
    if (ffgbyt(f, n, buffer.data(), status) != 0) break;
    if (!out.writeAll(buffer.data(), static_cast<size_t>(n))) {
      std::fprintf(stderr, "Could not write %s\n", name.c_str());
      return CHECK_FAILED;
    }
    done += n;
  }
  if (!out.close() && *status == 0) {
    std::fprintf(stderr, "Could not write %s\n", name.c_str());
    return CHECK_FAILED;
  }
  return 0;
}

// Extracts the current HDU's file. Returns 0 or CHECK_FAILED; cfitsio failures
// (a missing keyword among them) are left in *status.
int extractHdu(fitsfile* f, const char* fitsPath, int* status) {
  char name[FLEN_VALUE];
  int size = 0;
  ffgkys(f, "FG_FNAME", name, nullptr, status);
  ffgky(f, TINT, "FG_FSIZE", &size, nullptr, status);
  if (*status != 0) return 0;

  if (!isSafeStoredName(name)) {
    std::fprintf(stderr, "Refusing to write %s: absolute or with a .. component\n", name);
    return CHECK_FAILED;
  }
  LONGLONG headStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  ffghadll(f, &headStart, &dataStart, &dataEnd, status);
  if (*status != 0) return 0;
  // The file's bytes must lie within this HDU's data unit.
  if (size < 0 || size > dataEnd - dataStart) {
    std::fprintf(stderr, "Bad FG_FSIZE %d in %s\n", size, fitsPath);
    return CHECK_FAILED;
  }
  std::printf("%s (%d bytes)\n", name, size);
  std::fflush(stdout);
  return extract(f, name, size, dataStart, status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage:  dorrun <filename>\n");
    return 1;
  }
  const char* fitsPath = argv[1];
  int status = 0;
  FitsFileHandle file;
  ffopen(file.out(), fitsPath, READONLY, &status);
  int hduType = 0;
  ffmrhd(file.get(), 1, &hduType, &status);
  while (status == 0) {
    if (extractHdu(file.get(), fitsPath, &status) != 0) return CHECK_FAILED;
    if (status == 0) ffmrhd(file.get(), 1, &hduType, &status);
  }
  return file.finish(status);
}
