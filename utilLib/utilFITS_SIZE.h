// The size a FITS file's headers declare, walked from the headers alone and compared
// with the file's real size. Standard C++ and POSIX only, so that every program that
// takes a FITS file from outside can check it before reading, allocating or writing
// on a header's word.
#pragma once

#include <string>
#include <vector>

// One HDU as its header declares it; offsets and sizes in bytes.
struct utilFitsHdu {
  long long headerOffset = 0;  // start of the header from the start of the file
  long long headerBytes = 0;   // whole 2880-byte blocks up to and including END
  long long dataBytes = 0;     // |BITPIX|/8 * GCOUNT * (PCOUNT + NAXIS1*...*NAXISn)
  long long paddedBytes = 0;   // dataBytes rounded up to 2880
  long long end() const { return headerOffset + headerBytes + paddedBytes; }
};

struct utilFitsLayout {
  std::vector<utilFitsHdu> hdus;  // the HDUs walked, the failing one last
  long long declaredSize = 0;     // end of the last whole HDU
  long long fileSize = 0;
  // Bytes after the last HDU that do not start another extension; not an error.
  long long trailingBytes = 0;
  // Empty when the file holds every byte its headers declare; otherwise one line
  // "<name>: HDU <n>: <what>" (HDUs counted from 1, the primary being 1).
  std::string error;
  bool ok() const { return error.empty(); }
};

// Walks the headers of the file at path: reads 2880-byte blocks, never more than the
// file holds, up to each END; sizes the data units from BITPIX, NAXIS, NAXISn, PCOUNT
// and GCOUNT (random groups: NAXIS1 = 0 with GROUPS = T leaves NAXIS1 out), refusing a
// negative or overflowing size. Errors: an unreadable file, a first block that is not
// a primary header, a missing END, a bad mandatory value, a file shorter than declared.
utilFitsLayout utilFitsDeclaredSize(const std::string &path);

// The same over an open descriptor (read with pread; its offset is left alone); name
// is the file's name for the message.
utilFitsLayout utilFitsDeclaredSize(int fd, const std::string &name);
