/*
 * Deletes files, directories and whole trees through open directory descriptors instead of full
 * path names. The functions that take a base and a relative name first go through openParent(),
 * which refuses names that could leave the base and opens one component at a time; the last
 * component is then unlinked relative to its parent. Recursion alternates between emptyFd(), which
 * lists a directory, and removeAt(), which deletes one entry. Failures come back as -1 with errno
 * set, so clean-up code on the way out must not disturb it.
 */
#include "stageTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it on every return path; a negative value means none is held.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int removeAt(int parent, const char* name);

// Removes every selected entry of the open directory fd (which it takes over).
int emptyFd(int fd, EntryFilter filter) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  int result = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (filter && !filter(name)) continue;
    if (removeAt(dirfd(dir), name) != 0 && errno != ENOENT) {
      result = -1;
      break;
    }
  }
  // closedir() may change errno, so the removal's own error is put back afterwards.
  int saved = errno;
  closedir(dir);
  if (result != 0) errno = saved;
  return result;
}

int removeAt(int parent, const char* name) {
  struct stat st;
  // Looks at the entry itself, so a link to a directory is unlinked as a link and its target
  // stays.
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, name, 0);
  // Should the entry become a link after the check above, O_NOFOLLOW makes this open fail.
  int fd = openat(parent, name, DIR_FLAGS);
  if (fd < 0) return -1;
  if (emptyFd(fd, nullptr) != 0) return -1;
  return unlinkat(parent, name, AT_REMOVEDIR);
}

// Opens the directory that holds the last component of rel below base, walking the
// components between without following links; *last receives that component.
int openParent(const char* base, const char* rel, std::string* last) {
  if (!staysBelow(rel)) {
    errno = EINVAL;
    return -1;
  }
  // Opened without O_NOFOLLOW, unlike the components below it, so base itself may be a symbolic
  // link.
  Fd fd(open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return -1;
  std::string path(rel);
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    // Doubled slashes and "." name no new level: "a//./b" opens only "a" and leaves "b" as the
    // last component.
    if (part.empty() || part == ".") continue;
    int next = openat(fd.get(), part.c_str(), DIR_FLAGS);
    if (next < 0) return -1;
    fd.reset(next);
  }
  *last = path.substr(start);
  // A name such as "a/" or "a/." has no last entry to remove and is refused.
  if (last->empty() || *last == ".") {
    errno = EINVAL;
    return -1;
  }
  return fd.release();
}

}  // namespace

bool isStageComponent(const char* name) {
  if (!name || !name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool staysBelow(const char* name) {
  if (!name || !name[0] || name[0] == '/') return false;
  std::string path(name);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Only a whole component counts: "a/../b" is refused, while "a..b" passes.
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

int stageEmpty(const char* path, EntryFilter filter, bool missingOk) {
  int fd = open(path, DIR_FLAGS);
  // errno is only consulted for a missing directory; a path that is a link fails here even with
  // missingOk.
  if (fd < 0) return missingOk && errno == ENOENT ? 0 : -1;
  return emptyFd(fd, filter);
}

int stageRemoveFile(const char* base, const char* rel) {
  std::string last;
  int fd = openParent(base, rel, &last);
  if (fd < 0) return -1;
  Fd parent(fd);
  return unlinkat(parent.get(), last.c_str(), 0);
}

int stageRemoveDir(const char* base, const char* rel) {
  std::string last;
  int fd = openParent(base, rel, &last);
  if (fd < 0) return -1;
  Fd parent(fd);
  return unlinkat(parent.get(), last.c_str(), AT_REMOVEDIR);
}

// Also accepts a plain file or a link, since removeAt() decides by the entry's type.
int stageRemoveTree(const char* base, const char* rel) {
  std::string last;
  int fd = openParent(base, rel, &last);
  if (fd < 0) return -1;
  Fd parent(fd);
  return removeAt(parent.get(), last.c_str());
}
