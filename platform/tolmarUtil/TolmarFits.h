// FITS access of the archive-system utility library: open and close a file, read a
// keyword of one HDU, and turn a header text (as the data client stores it) into a
// dataless FITS file that the FITS layer can read. Results are cfitsio statuses.
#pragma once

#include <fitsio.h>

#include <string>

class TolmarFits {
 public:
  // mode: READONLY (0) or READWRITE (1).
  static int openFitsFile(fitsfile** fptr, const std::string& fileName, int mode);
  static int closeFitsFile(fitsfile* fptr);

  // Moves to HDU number hdu (1 is the primary header), then reads keyword as dataType
  // (TINT, TDOUBLE, TSTRING) into value; value is unchanged when the read fails.
  template <typename T>
  static int readFitsKey(fitsfile* fptr, int hdu, int dataType, const std::string& keyword,
                         T& value);

  // Reads the header text in hdrName (80-character cards, with or without line ends,
  // possibly several headers in a row), writes to fitsName, which must not exist yet
  // (created exclusively, a link there is never followed), a FITS file whose only HDU
  // has no data and holds the cards of the primary header (the first header when none
  // begins with SIMPLE) but the structural ones, and opens it read-only into *fptr.
  static int hdr2fits(fitsfile** fptr, const std::string& hdrName, const std::string& fitsName);
};
