/*
 * Maps a whole file into memory and records the mapping's address and length, which mmap_close
 * needs to undo it.
 */
#include "ftuMappedFile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftu {

MMAP_FILE_* mmap_open(const char* path) {
  // The record keeps the path; a longer one would not fit.
  if (std::strlen(path) >= sizeof(MMAP_FILE_::filename)) return nullptr;

  struct stat st;
  if (stat(path, &st) != 0) {
    std::fprintf(stderr, "error getting stat for file %s\n", path);
    return nullptr;
  }
  // A mapping of length zero is an error for mmap, so an empty file is turned away first.
  if (st.st_size == 0) return nullptr;

  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open file %s: mmap failed\n", path);
    return nullptr;
  }
  const auto size = static_cast<size_t>(st.st_size);
  // A private mapping may be writable although the descriptor is read-only.
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    close(fd);
    return nullptr;
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);

  auto* file = new (std::nothrow) MMAP_FILE_;
  if (file == nullptr) {
    munmap(map, size);
    return nullptr;
  }
  file->fd = fd;
  file->buf = static_cast<char*>(map);
  file->size = size;
  std::strcpy(file->filename, path);
  return file;
}

void mmap_close(MMAP_FILE_* file) {
  if (file == nullptr) return;
  if (munmap(file->buf, file->size) != 0) std::perror("munmap");
  delete file;
}

}  // namespace ftu
