/*
 * Finds the last component of a path and makes paths absolute by text alone: apart from getcwd the
 * file system is not consulted, so ".." and symbolic links stay as given. Failures return the
 * status of the error report.
 */
#include "merrowPath.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "merrowMessages.h"

const char* fileBasename(const char* path) {
  if (path == nullptr) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int fileAbsPath(const char* path, char* buf, size_t size, int& newText) {
  newText = 0;
  if (path == nullptr || *path == '\0') return error("fileAbsPath: empty path", "", 0);
  std::string absolute;
  if (path[0] == '/') {
    absolute = path;
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return sys_error("fileAbsPath: getcwd", "");
    absolute = cwd;
    const char* rest = path;
    // Each round drops one "./" and any further slashes: ".//./a" becomes "a", while "../a" is
    // kept.
    while (rest[0] == '.' && rest[1] == '/') {
      rest += 2;
      while (*rest == '/') ++rest;
    }
    if (std::strcmp(rest, ".") != 0 && *rest != '\0') {
      if (absolute.back() != '/') absolute += '/';
      absolute += rest;
    }
  }
  if (buf == nullptr || absolute.size() + 1 > size)
    return error("fileAbsPath: path too long:", path, 0);
  std::memcpy(buf, absolute.c_str(), absolute.size() + 1);
  newText = std::strcmp(absolute.c_str(), path) != 0 ? 1 : 0;
  return 0;
}
