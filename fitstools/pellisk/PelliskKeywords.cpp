#include "PelliskKeywords.h"

#include "FitsFileHandle.h"

#include <cstdio>

namespace {

// Writes c as a new keyword (never an update: a keyword the tool already wrote then
// occurs twice). false for a type outside the enumeration.
bool writeCard(fitsfile* f, const card& c, int* status) {
  switch (c.type) {
    case STRING:
      ffpkys(f, c.keyword, c.svalue, c.comment, status);
      return true;
    case LOGICAL:
      ffpkyl(f, c.keyword, c.lvalue, c.comment, status);
      return true;
    case INT:
      ffpkyj(f, c.keyword, c.ivalue, c.comment, status);
      return true;
    case DOUBLE:
      ffpkyd(f, c.keyword, c.dvalue, -15, c.comment, status);
      return true;
  }
  return false;
}

// Moves to the extension that holds the k-th packed file (from 1): the k-th HDU with
// FG_FNAME. A FITS file is packed as several HDUs, so this is not always HDU k + 1.
void moveToFileHdu(fitsfile* f, size_t k, int* status) {
  int hduType = 0;
  ffmahd(f, 1, &hduType, status);
  for (size_t found = 0; found < k && *status == 0;) {
    ffmrhd(f, 1, &hduType, status);
    char value[FLEN_VALUE];
    int keyStatus = 0;
    if (*status == 0 && ffgkey(f, "FG_FNAME", value, nullptr, &keyStatus) == 0) ++found;
    if (keyStatus != 0) ffcmsg();
  }
}

}  // namespace

int add_qc_keywords(const char* outputPath, const multiExtensionHeader& headers) {
  int status = 0;
  FitsFileHandle file;
  ffopen(file.out(), outputPath, READWRITE, &status);
  ffpkyl(file.get(), "HIERARCH ZEB PRO ANC", 1, "file is an ancillary product", &status);
  ffukys(file.get(), "ORIGIN", "ZEB pellisk utility", "", &status);

  for (size_t k = 0; k < headers.size(); ++k) {
    for (const card& c : headers[k]) {
      if (std::string(c.keyword) == "EXTNAME") {
        // The tool wrote EXTNAME itself; the cards that follow belong to the k-th file.
        moveToFileHdu(file.get(), k, &status);
        continue;
      }
      if (!writeCard(file.get(), c, &status)) {
        std::printf("ERROR: Unknown type: %d\n", static_cast<int>(c.type));
        return -1;
      }
    }
  }

  file.close(&status);
  if (status != 0) {
    char text[FLEN_STATUS];
    ffgerr(status, text);
    std::printf("ERROR: fitsio error: %s\n", text);
  }
  return status;
}
