/*
 * Goes through open(2) for flags that fopen lacks portably, such as O_CLOEXEC, which keeps the log
 * from exec'd children.
 */
#include "toolFile.h"

#include <fcntl.h>
#include <unistd.h>

FILE* openToolFile(const char* name, bool append) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = open(name, flags, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, append ? "a" : "w");
  if (!file) close(fd);
  return file;
}
