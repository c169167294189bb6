/*
 * Judges a file by one stat call, so a symbolic link is judged by its target.
 */
#include "stcheckdbrc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int stcheckdbrc(const std::string& path, std::string& message) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    message = "Can't examine credentials file " + path + ": " + std::strerror(error);
    return error == ENOENT ? 1 : -1;
  }
  // Mode 0640 & 077 leaves 040 and is refused; 0700 leaves 0 and passes.
  if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    message = "Mode or ownership of file " + path +
              " incorrect: it must belong to you and be readable by you only (chmod 600 " + path +
              ").";
    return -1;
  }
  message.clear();
  return 0;
}
