/*
 * Reads and writes whole files and lists directories, throwing an exception that names the path
 * when a call fails. Both writers share writeAll; the atomic one points it at a temporary
 * neighbour and then renames that over the target.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

void writeAll(const std::string& path, const std::string& content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  size_t off = 0;
  while (off < content.size()) {
    // write may take fewer bytes than offered: of 10 bytes, a first result of 4 moves off to 4 and
    // the next round offers the remaining 6. An interrupted call wrote nothing, so it repeats from
    // the same off.
    ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept first, since close may overwrite errno before the message is built.
      int e = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0)
    throw std::runtime_error("cannot close " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
  writeAll(path, content, mode);
}

void writeFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  // Same directory as path, because rename cannot cross file systems; the pid keeps processes
  // writing the same path apart.
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  writeAll(tmp, content, mode);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot rename " + tmp + ": " + std::strerror(e));
  }
}

std::vector<std::string> entryNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot list " + dir + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
