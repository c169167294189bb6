// A whole file mapped privately into memory.
#pragma once

namespace ftu {

struct MMAP_FILE_ {
  int fd;  // the descriptor the file was opened with; already closed
  char* buf;
  unsigned long size;
  char filename[1024];
};

// mmap_open: maps the file at path readable and writable but private, so writes into
// buf (such as the byte exchange of ffcsum) never reach the file. Returns a new
// record to be released with mmap_close, or null for an empty or missing file, a
// path of more than 1023 characters, or a failure (reported on standard error).
MMAP_FILE_* mmap_open(const char* path);

// mmap_close: unmaps and frees a record of mmap_open; null is allowed.
void mmap_close(MMAP_FILE_* file);

}  // namespace ftu
