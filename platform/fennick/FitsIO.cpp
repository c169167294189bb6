#include "FitsIO.h"

#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftuRecordChecksum.h"

namespace {

fitsfile* file(void* p) { return static_cast<fitsfile*>(p); }

const char* const ZERO_CHECKSUM = "0000000000000000";

// A read-only descriptor of the file cfitsio writes; closed on every path.
class ReadFd {
 public:
  explicit ReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Adds the records of [from, to) of the file to *sum; false on a short read.
bool sumRecords(int fd, LONGLONG from, LONGLONG to, std::uint32_t* sum) {
  constexpr long RECORDS = 364;  // about 1 MiB a read
  static thread_local std::vector<unsigned char> buffer(RECORDS * ftu::FTU_RECORD_BYTES);
  while (from < to) {
    const LONGLONG want = std::min<LONGLONG>(to - from, static_cast<LONGLONG>(buffer.size()));
    size_t got = 0;
    while (got < static_cast<size_t>(want)) {
      const ssize_t n = ::pread(fd, buffer.data() + got, static_cast<size_t>(want) - got,
                                static_cast<off_t>(from) + static_cast<off_t>(got));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    ftu::ftuRecordSum(buffer.data(), static_cast<long>(want / ftu::FTU_RECORD_BYTES), sum);
    from += want;
  }
  return true;
}

// The checksum keywords of the current image HDU, as fits_write_chksum writes them,
// with the records summed from the file in large reads rather than through cfitsio's
// record buffer. Returns false, having changed nothing, where this HDU is not one it
// can sum that way; the caller then leaves it to fits_write_chksum.
bool writeImageChecksum(fitsfile* f, int fd, int* status) {
  int type = 0;
  if (fits_get_hdu_type(f, &type, status) > 0 || type != IMAGE_HDU) return false;
  // A tile-compressed image is a table with a heap underneath.
  int kept = *status;
  if (fits_is_compressed_image(f, status) != 0) return false;
  *status = kept;

  char date[FLEN_VALUE] = "";
  int timeref = 0;
  fits_get_system_time(date, &timeref, status);
  const std::string checkComment = std::string("HDU checksum updated ") + date;
  const std::string dataComment = std::string("data unit checksum updated ") + date;

  char checksum[FLEN_VALUE] = "";
  char datasum[FLEN_VALUE] = "";
  char comment[FLEN_COMMENT] = "";
  kept = *status;
  if (fits_read_key_str(f, "CHECKSUM", checksum, comment, status) == KEY_NO_EXIST) {
    *status = kept;
    std::strcpy(checksum, ZERO_CHECKSUM);
    fits_write_key_str(f, "CHECKSUM", checksum, checkComment.c_str(), status);
  }
  unsigned long oldDatasum = 0;
  kept = *status;
  if (fits_read_key_str(f, "DATASUM", datasum, comment, status) == KEY_NO_EXIST) {
    *status = kept;
    fits_write_key_str(f, "DATASUM", "         0", dataComment.c_str(), status);
    if (std::strcmp(checksum, ZERO_CHECKSUM) != 0) {
      std::strcpy(checksum, ZERO_CHECKSUM);
      fits_modify_key_str(f, "CHECKSUM", checksum, checkComment.c_str(), status);
    }
  } else {
    oldDatasum = static_cast<unsigned long>(std::atof(datasum));
  }
  // Closes the header and writes the data fill, so that the file holds the HDU whole.
  if (fits_flush_file(f, status) > 0) return true;

  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  if (fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, status) > 0) return true;
  // The records of [from, to) added to *sum, or READ_ERROR in *status.
  const auto sum = [&](LONGLONG from, LONGLONG to, std::uint32_t* total) {
    if (sumRecords(fd, from, to, total)) return true;
    *status = READ_ERROR;
    return false;
  };
  std::uint32_t dsum = 0;
  if (!sum(dataStart, dataEnd, &dsum)) return true;
  if (dsum != oldDatasum) {
    std::snprintf(datasum, sizeof datasum, "%lu", static_cast<unsigned long>(dsum));
    fits_modify_key_str(f, "DATASUM", datasum, dataComment.c_str(), status);
    if (std::strcmp(checksum, ZERO_CHECKSUM) != 0) {
      std::strcpy(checksum, ZERO_CHECKSUM);
      fits_modify_key_str(f, "CHECKSUM", checksum, checkComment.c_str(), status);
    }
  }
  if (fits_flush_file(f, status) > 0) return true;
  if (std::strcmp(checksum, ZERO_CHECKSUM) != 0) {
    // Still right for the HDU as it is: left as it stands.
    std::uint32_t hdusum = dsum;
    if (!sum(headStart, dataStart, &hdusum)) return true;
    if (hdusum == 0 || hdusum == 0xFFFFFFFF) return true;
    fits_modify_key_str(f, "CHECKSUM", ZERO_CHECKSUM, checkComment.c_str(), status);
    if (fits_flush_file(f, status) > 0) return true;
  }
  std::uint32_t hdusum = dsum;
  if (!sum(headStart, dataStart, &hdusum)) return true;
  ftu::ffesum(hdusum, 1, checksum);
  fits_modify_key_str(f, "CHECKSUM", checksum, "&", status);
  return true;
}

// The file cfitsio has open is the plain disk file at path, and fd reads it.
bool readsTheSameFile(fitsfile* f, int fd) {
  char url[FLEN_FILENAME] = "";
  int status = 0;
  if (fd < 0 || fits_url_type(f, url, &status) != 0 || std::strcmp(url, "file://") != 0)
    return false;
  char head[6];
  return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::memcmp(head, "SIMPLE", sizeof head) == 0;
}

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
  const ReadFd fd(path_);
  const bool ownSum = readsTheSameFile(file(fptr_), fd.get());
  fits_get_num_hdus(file(fptr_), &count, &status);
  for (int hdu = 1; hdu <= count && status == 0; ++hdu) {
    fits_movabs_hdu(file(fptr_), hdu, &type, &status);
    if (!ownSum || !writeImageChecksum(file(fptr_), fd.get(), &status))
      fits_write_chksum(file(fptr_), &status);
  }
  if (status == 0) fits_movabs_hdu(file(fptr_), 1, &type, &status);
  if (status == 0) fits_flush_file(file(fptr_), &status);
  return status;
}

void FitsIO::filename(char* buf) const {
  if (buf) std::strcpy(buf, path_.c_str());
}
