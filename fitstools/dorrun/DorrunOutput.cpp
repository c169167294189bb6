/*
 * Checks stored names and writes members so that a final name appears only once its content is
 * complete. The constructor creates the temporary file, writeAll fills it, and commit closes and
 * renames it; fd_ and temporary_ tell the destructor what is left to clean up.
 */
#include "DorrunOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

bool isSafeStoredName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return false;
  std::string::size_type start = 0;
  // Compares whole components: "a/../b" is refused at its second one, while "a/..b" passes.
  while (start <= name.size()) {
    std::string::size_type end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

MemberFile::MemberFile(const std::string& name) : name_(name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return;
  const std::string::size_type slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  // mkstemp overwrites the X's, so it needs a writable, terminated buffer: "sub/a.fits" gives
  // "sub/.dorrunXXXXXX".
  std::vector<char> pattern(dir.begin(), dir.end());
  if (slash == std::string::npos) pattern.push_back('/');
  const std::string suffix = ".dorrunXXXXXX";
  pattern.insert(pattern.end(), suffix.begin(), suffix.end());
  pattern.push_back('\0');
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) return;
  temporary_ = pattern.data();
  // mkstemp makes 0600; the member gets what an ordinary create would give it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

MemberFile::~MemberFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool MemberFile::writeAll(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool MemberFile::commit() {
  const int rc = ::close(fd_);
  // Reset even when close failed, so that the destructor does not close the descriptor again.
  fd_ = -1;
  if (rc != 0 || std::rename(temporary_.c_str(), name_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}
