/*
 * Closes the held descriptor, if any, before taking over another.
 */
#include "FileDescriptor.h"

#include <unistd.h>

namespace dbs::tds {

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace dbs::tds
