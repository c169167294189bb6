// Dorrun: writes every file encapsulated in a FITS file back under its stored name.
#include "DorrunOutput.h"
#include "FitsFileHandle.h"
#include "FitsSizeCheck.h"

// ffgbyt (raw bytes at the current position) is declared without C linkage.
extern "C" {
#include <fitsio2.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long long BLOCK = 2880;

// Copies the bytes [from, to) of the FITS file into out. Returns 0 or
// FITS_CHECK_FAILED (after a message); a cfitsio failure is left in *status.
int copyBytes(fitsfile* f, LONGLONG from, LONGLONG to, MemberFile& out, const std::string& name,
              int* status) {
  // An empty member's data start may be the end of the file: nothing to position.
  if (from >= to) return 0;
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<LONGLONG>(to - from, 1 << 20)));
  ffmbyt(f, from, 0 /* report end of file */, status);
  for (LONGLONG at = from; at < to && *status == 0;) {
    const long n = static_cast<long>(std::min<LONGLONG>(to - at, buffer.size()));
    if (ffgbyt(f, n, buffer.data(), status) != 0) break;
    if (!out.writeAll(buffer.data(), static_cast<size_t>(n))) {
      std::fprintf(stderr, "Could not write %s\n", name.c_str());
      return FITS_CHECK_FAILED;
    }
    at += n;
  }
  return 0;
}

// The primary header of a FITS member back from the extension header the packing
// tool made of it: XTENSION becomes SIMPLE (its comment kept), the FG_ cards go.
std::string memberPrimaryHeader(fitsfile* f, int* status) {
  int cards = 0;
  ffghsp(f, &cards, nullptr, status);
  std::string header;
  for (int i = 1; i <= cards && *status == 0; ++i) {
    char text[FLEN_CARD] = "";
    ffgrec(f, i, text, status);
    std::string card(text);
    card.resize(80, ' ');
    if (i == 1 && card.compare(0, 9, "XTENSION=") == 0)
      card = "SIMPLE  =                    T" + card.substr(30);
    else if (card.compare(0, 3, "FG_") == 0)
      continue;
    header += card;
  }
  header += std::string("END") + std::string(77, ' ');
  header.resize((header.size() + BLOCK - 1) / BLOCK * BLOCK, ' ');
  return header;
}

// The index in layout of the last HDU of the FITS member whose first HDU is index
// first: the HDUs after it up to the next one that holds a file of its own.
size_t memberLastHdu(fitsfile* f, const utilFitsLayout& layout, size_t first, int* status) {
  size_t last = first;
  for (size_t next = first + 1; next < layout.hdus.size() && *status == 0; ++next) {
    int type = 0;
    char value[FLEN_VALUE];
    ffmahd(f, static_cast<int>(next) + 1, &type, status);
    int keyStatus = 0;
    ffgkey(f, "FG_FNAME", value, nullptr, &keyStatus);
    if (keyStatus == 0) break;
    ffcmsg();
    last = next;
  }
  int type = 0;
  ffmahd(f, static_cast<int>(first) + 1, &type, status);
  return last;
}

// cfitsio takes a FOREIGN extension for an image too: the card itself decides.
bool isImageExtension(fitsfile* f) {
  char value[FLEN_VALUE] = "";
  int status = 0;
  return ffgkys(f, "XTENSION", value, nullptr, &status) == 0 && std::string(value) == "IMAGE";
}

// Extracts the current HDU's file; *skip receives the number of later HDUs that
// belong to it (a FITS member). Returns 0 or FITS_CHECK_FAILED; cfitsio failures (a
// missing keyword among them) are left in *status.
int extractHdu(fitsfile* f, const char* fitsPath, const utilFitsLayout& layout, int* skip,
               int* status) {
  char name[FLEN_VALUE];
  int size = 0;
  ffgkys(f, "FG_FNAME", name, nullptr, status);
  ffgky(f, TINT, "FG_FSIZE", &size, nullptr, status);
  if (*status != 0) return 0;

  if (!isSafeStoredName(name)) {
    std::fprintf(stderr, "Refusing to write %s: absolute or with a .. component\n", name);
    return FITS_CHECK_FAILED;
  }
  LONGLONG headStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  ffghadll(f, &headStart, &dataStart, &dataEnd, status);
  int hdu = 0;
  ffghdn(f, &hdu);
  if (*status != 0) return 0;
  const size_t index = static_cast<size_t>(hdu) - 1;
  // A file's bytes lie within its data unit. A FITS member is an image extension
  // (its primary HDU) and the HDUs after it; its size is the member's whole size,
  // which must still lie within the file.
  const bool plain = size >= 0 && size <= dataEnd - dataStart;
  const bool member = !plain && size >= 0 && size <= layout.fileSize - headStart &&
                      index < layout.hdus.size() && isImageExtension(f);
  if (!plain && !member) {
    std::fprintf(stderr, "Bad FG_FSIZE %d in %s\n", size, fitsPath);
    return FITS_CHECK_FAILED;
  }
  std::printf("%s (%d bytes)\n", name, size);
  std::fflush(stdout);

  MemberFile out(name);
  if (!out.isOpen()) {
    std::fprintf(stderr, "Could not create %s\n", name);
    return FITS_CHECK_FAILED;
  }
  int rc = 0;
  if (plain) {
    rc = copyBytes(f, dataStart, dataStart + size, out, name, status);
  } else {
    const size_t last = memberLastHdu(f, layout, index, status);
    const std::string header = memberPrimaryHeader(f, status);
    if (*status != 0) return 0;
    if (!out.writeAll(header.data(), header.size())) {
      std::fprintf(stderr, "Could not write %s\n", name);
      return FITS_CHECK_FAILED;
    }
    rc = copyBytes(f, dataStart, layout.hdus[last].end(), out, name, status);
    *skip = static_cast<int>(last - index);
  }
  if (rc != 0 || *status != 0) return rc;
  if (!out.commit()) {
    std::fprintf(stderr, "Could not write %s\n", name);
    return FITS_CHECK_FAILED;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage:  dorrun <filename>\n");
    return 1;
  }
  const char* fitsPath = argv[1];
  utilFitsLayout layout;
  if (const int refused = fitsCheckDeclaredSize(fitsPath, &layout)) return refused;
  FitsFileHandle file;
  if (const int failed = file.open(fitsPath, READONLY)) return failed;
  int status = 0;
  int hduType = 0;
  ffmrhd(file.get(), 1, &hduType, &status);
  while (status == 0) {
    int skip = 0;
    if (extractHdu(file.get(), fitsPath, layout, &skip, &status) != 0) return FITS_CHECK_FAILED;
    if (status == 0) ffmrhd(file.get(), 1 + skip, &hduType, &status);
  }
  return file.finish(status);
}
