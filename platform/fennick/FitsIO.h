// libfennick FitsIO: keyword access to a FITS file (over cfitsio).
//
// Keys are full header keys; hierarchical ones are written out ("HIERARCH ZEB PRO
// CATG"). Values read as text lose the quotes of string values. An object opened
// read-only refuses put and writeChecksum.
#pragma once

#include <string>

#include "Mem.h"

class FitsIO {
 public:
  // A new object over the FITS file or buffer of mem (opened as mem's options say),
  // or null when it is no readable FITS data. The caller deletes it.
  static FitsIO* initialize(Mem& mem);
  static FitsIO* read(const char* path, Mem::FileOptions options = Mem::FILE_DEFAULTS);
  ~FitsIO();
  FitsIO(const FitsIO&) = delete;
  FitsIO& operator=(const FitsIO&) = delete;

  // The value as text (valid until the next get), or null when the key is absent.
  const char* get(const char* key);
  // 0 and the value; non-zero when absent or not numeric.
  int get(const char* key, double& value);
  // Adds or replaces a keyword in the primary header; 0 on success.
  int put(const char* key, const char* value, const char* comment);
  int put(const char* key, double value, const char* comment);
  int put(const char* key, long value, const char* comment);
  // Recomputes CHECKSUM and DATASUM of every header-data unit; 0 on success.
  int writeChecksum();
  void filename(char* buf) const;
  const std::string& filename() const { return path_; }

 private:
  FitsIO(void* fptr, const std::string& path, bool writable);

  void* fptr_;  // fitsfile*
  std::string path_;
  bool writable_;
  std::string value_;
};
