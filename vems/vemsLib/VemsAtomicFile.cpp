/*
 * Builds a file under a temporary name next to its target and puts it in place by a rename. The
 * calls go in a fixed order: construct, check ok(), write or copy, then commit. The descriptor
 * doubles as the state: once it is -1, after a failed creation or a commit, writing and committing
 * return false. An object destroyed without a commit removes its temporary file. vemsStageFile
 * runs the whole sequence for data in memory.
 */
#include "VemsAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "merrowMessages.h"

namespace {
constexpr char TMP_SUFFIX[] = ".tmp";  // never a message suffix: the poll passes it by
}

VemsAtomicFile::VemsAtomicFile(const std::string& path, mode_t mode) : path_(path) {
  std::string pattern = path + ".XXXXXX" + TMP_SUFFIX;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The suffix length excludes the terminating zero, so it is 4 for ".tmp". The call writes the
  // chosen name over the six X characters, hence the writable copy.
  fd_ = ::mkostemps(name.data(), static_cast<int>(sizeof TMP_SUFFIX - 1), O_CLOEXEC);
  if (fd_ < 0) return;
  tmp_ = name.data();
  // mkostemps creates the file with mode 0600; fchmod sets the requested mode exactly, without the
  // umask.
  if (::fchmod(fd_, mode) != 0) {
    const int saved = errno;
    ::close(fd_);
    ::unlink(tmp_.c_str());
    fd_ = -1;
    errno = saved;
  }
}

VemsAtomicFile::~VemsAtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tmp_.empty()) ::unlink(tmp_.c_str());
}

bool VemsAtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool VemsAtomicFile::copyFrom(int fd) {
  if (fd_ < 0) return false;
  for (;;) {
    // With null offsets both descriptors move forward, so the read loop below can take over at the
    // point reached.
    const ssize_t n = ::copy_file_range(fd, nullptr, fd_, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between these two files, not that the data is
    // bad, so plain reading and writing is tried.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write(buf, static_cast<size_t>(n))) return false;
  }
}

bool VemsAtomicFile::commit() {
  if (fd_ < 0) return false;
  const int closed = ::close(fd_);
  // Cleared whatever close returned, so that the destructor does not close the number a second
  // time.
  fd_ = -1;
  if (closed != 0 || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp_.c_str());
    errno = saved;
    return false;
  }
  committed_ = true;
  return true;
}

int vemsStageFile(const char* path, const void* data, size_t size) {
  VemsAtomicFile file(path, 0600);
  if (!file.ok()) return sys_error("can't open file: ", path);
  if (!file.write(data, size) || !file.commit()) return sys_error("error writing file: ", path);
  return 0;
}
