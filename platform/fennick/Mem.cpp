/*
 * Holds bytes from a named file or a zeroed buffer of given length. Opening by path only probes
 * the file and sets the status; loadFileInMemory reads the contents, and until then size asks the
 * file system.
 */
#include "Mem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Mem::Mem() : status_(0), options_(FILE_DEFAULTS), owner_(0), length_(0), loaded_(false) {}

Mem::Mem(const char* path, int options, int /*reserved*/)
    : status_(1), options_(options), owner_(0), length_(0), loaded_(false) {
  if (path == nullptr || *path == '\0') return;
  path_ = path;
  char resolved[PATH_MAX];
  target_ = ::realpath(path, resolved) ? resolved : path;
  int fd = ::open(path, options == FILE_RDWR ? O_RDWR : O_RDONLY);
  if (fd < 0) return;
  struct stat st;
  // Status stays 1 unless the path opens in the wanted mode and is a regular file, so a directory
  // fails.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) status_ = 0;
  ::close(fd);
}

// A length of 10 allocates 11 bytes; size leaves out the final NUL.
Mem::Mem(size_t length)
    : status_(0),
      options_(FILE_RDWR),
      owner_(1),
      data_(length + 1, '\0'),
      length_(length),
      loaded_(true) {}

const char* Mem::filename(int link) const {
  if (path_.empty()) return nullptr;
  return link ? path_.c_str() : target_.c_str();
}

int Mem::loadFileInMemory() {
  if (path_.empty() || status_ != 0) return 1;
  int fd = ::open(path_.c_str(), O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return 1;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  // Reached only after a complete read, so a failed load keeps the earlier contents and length.
  length_ = bytes.size();
  bytes.push_back('\0');
  data_.swap(bytes);
  loaded_ = true;
  return 0;
}

size_t Mem::size() const {
  if (loaded_ || path_.empty()) return length_;
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}
