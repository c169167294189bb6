// Small FITS frames for the server's tests, the demo and the benchmark, written with
// cfitsio: a 16-bit image of the size asked for, MJD-OBS, the chip identity and, for a
// reduced product, its category.
#pragma once

#include <fitsio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quztest {

struct Frame {
  double mjd = 61027.1;
  std::string chip = "ccd1";  // "": no chip keyword
  std::string category;       // "": a raw frame
  std::string origfile;       // "": none
  long bytes = 2880;          // about this much data
};

// Writes path (replaced when present); 0 or the cfitsio status.
inline int writeFrame(const std::string& path, const Frame& f) {
  ::unlink(path.c_str());
  fitsfile* fp = nullptr;
  int status = 0;
  fits_create_file(&fp, path.c_str(), &status);
  long side = 1;
  while (side * side * 2 < f.bytes) ++side;
  long axes[2] = {side, side};
  fits_create_img(fp, SHORT_IMG, 2, axes, &status);
  double mjd = f.mjd;
  fits_update_key(fp, TDOUBLE, "MJD-OBS", &mjd, "Observation start", &status);
  if (!f.chip.empty())
    fits_update_key_str(fp, "HIERARCH ZEB DET CHIP1 ID", f.chip.c_str(), "Chip", &status);
  if (!f.category.empty())
    fits_update_key_str(fp, "HIERARCH ZEB PRO CATG", f.category.c_str(), "Category", &status);
  if (!f.origfile.empty())
    fits_update_key_str(fp, "ORIGFILE", f.origfile.c_str(), "Original File Name", &status);
  std::vector<short> pixels(static_cast<size_t>(side));
  for (long row = 1; row <= side && status == 0; ++row) {
    long first[2] = {1, row};
    for (long col = 0; col < side; ++col)
      pixels[static_cast<size_t>(col)] = static_cast<short>((row * 31 + col) & 0x7fff);
    fits_write_pix(fp, TSHORT, first, side, pixels.data(), &status);
  }
  int closeStatus = 0;
  fits_close_file(fp, &closeStatus);
  return status ? status : closeStatus;
}

}  // namespace quztest
