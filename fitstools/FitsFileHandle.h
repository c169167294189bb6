// Owns one open cfitsio file: closed on destruction unless closed explicitly, so
// that every early return of a tool still releases it.
#pragma once

#include <fitsio.h>

class FitsFileHandle {
 public:
  FitsFileHandle() = default;
  ~FitsFileHandle() {
    int ignored = 0;
    if (file_ != nullptr) ffclos(file_, &ignored);
  }
  FitsFileHandle(const FitsFileHandle&) = delete;
  FitsFileHandle& operator=(const FitsFileHandle&) = delete;

  fitsfile** out() { return &file_; }
  fitsfile* get() const { return file_; }

  // Closes with the caller's running status (cfitsio closes even when it is set).
  void close(int* status) {
    if (file_ != nullptr) ffclos(file_, status);
    file_ = nullptr;
  }

 private:
  fitsfile* file_ = nullptr;
};
