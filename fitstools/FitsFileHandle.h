// Owns one open cfitsio file: closed on destruction unless closed explicitly, so
// that every early return of a tool still releases it.
#pragma once

#include <fitsio.h>

#include <cstdio>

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

  // Opens path; a failure (end of file on an empty file among them) is reported on
  // stderr and returned, the tool's exit status.
  int open(const char* path, int mode) {
    int status = 0;
    if (ffopen(&file_, path, mode, &status) != 0) {
      file_ = nullptr;
      ffrprt(stderr, status);
    }
    return status;
  }

  // Closes with the caller's running status (cfitsio closes even when it is set).
  void close(int* status) {
    if (file_ != nullptr) ffclos(file_, status);
    file_ = nullptr;
  }

  // Ends a walk over the HDUs: running past the last one is its normal end, any other
  // error is reported on stderr. Returns the status, the tool's exit status. Only for
  // a file whose declared sizes were checked (fitsCheckDeclaredSize) and that opened:
  // then end of file can come from nothing but the move past the last HDU.
  int finish(int status) {
    if (status == END_OF_FILE) {
      status = 0;
      ffcmsg();
    }
    close(&status);
    if (status != 0) ffrprt(stderr, status);
    return status;
  }

 private:
  fitsfile* file_ = nullptr;
};
