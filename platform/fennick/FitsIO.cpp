#include "FitsIO.h"

#include <cstdlib>
#include <cstring>
#include <fitsio.h>

namespace {

fitsfile* file(void* p) { return static_cast<fitsfile*>(p); }

}  // namespace

FitsIO::FitsIO(void* fptr, const std::string& path, bool writable)
    : fptr_(fptr), path_(path), writable_(writable) {}

FitsIO::~FitsIO() {
  int status = 0;
  fits_close_file(file(fptr_), &status);
}

FitsIO* FitsIO::read(const char* path, Mem::FileOptions options) {
  if (path == nullptr) return nullptr;
  fitsfile* f = nullptr;
  int status = 0;
  // The disk-file form: brackets or a leading "!" in a received name stay literal.
  fits_open_diskfile(&f, path, options == Mem::FILE_RDWR ? READWRITE : READONLY, &status);
  if (status != 0) {
    int ignored = 0;
    if (f) fits_close_file(f, &ignored);
    return nullptr;
  }
  return new FitsIO(f, path, options == Mem::FILE_RDWR);
}

FitsIO* FitsIO::initialize(Mem& mem) {
  if (mem.status() != 0) return nullptr;
  if (mem.isFile()) return read(mem.filename(0), static_cast<Mem::FileOptions>(mem.options()));
  if (mem.myptr() == nullptr) return nullptr;
  fitsfile* f = nullptr;
  int status = 0;
  void* buffer = mem.myptr();
  size_t size = mem.size();
  fits_open_memfile(&f, "mem://", READONLY, &buffer, &size, 0, nullptr, &status);
  if (status != 0) {
    int ignored = 0;
    if (f) fits_close_file(f, &ignored);
    return nullptr;
  }
  return new FitsIO(f, "", false);
}

const char* FitsIO::get(const char* key) {
  if (key == nullptr) return nullptr;
  char value[FLEN_VALUE];
  int status = 0;
  fits_read_key(file(fptr_), TSTRING, key, value, nullptr, &status);
  if (status != 0) return nullptr;
  value_ = value;
  return value_.c_str();
}

int FitsIO::get(const char* key, double& value) {
  if (key == nullptr) return 1;
  int status = 0;
  double v = 0;
  fits_read_key(file(fptr_), TDOUBLE, key, &v, nullptr, &status);
  if (status != 0) return status;
  value = v;
  return 0;
}

int FitsIO::put(const char* key, const char* value, const char* comment) {
  if (!writable_ || key == nullptr || value == nullptr) return 1;
  int status = 0;
  fits_update_key_str(file(fptr_), key, value, comment, &status);
  return status;
}

int FitsIO::put(const char* key, double value, const char* comment) {
  if (!writable_ || key == nullptr) return 1;
  int status = 0;
  fits_update_key_dbl(file(fptr_), key, value, -15, comment, &status);
  return status;
}

int FitsIO::put(const char* key, long value, const char* comment) {
  if (!writable_ || key == nullptr) return 1;
  int status = 0;
  fits_update_key_lng(file(fptr_), key, value, comment, &status);
  return status;
}

int FitsIO::writeChecksum() {
  if (!writable_) return 1;
  int status = 0, count = 0, type = 0;
  fits_get_num_hdus(file(fptr_), &count, &status);
  for (int hdu = 1; hdu <= count && status == 0; ++hdu) {
    fits_movabs_hdu(file(fptr_), hdu, &type, &status);
    fits_write_chksum(file(fptr_), &status);
  }
  if (status == 0) fits_movabs_hdu(file(fptr_), 1, &type, &status);
  if (status == 0) fits_flush_file(file(fptr_), &status);
  return status;
}

void FitsIO::filename(char* buf) const {
  if (buf) std::strcpy(buf, path_.c_str());
}
