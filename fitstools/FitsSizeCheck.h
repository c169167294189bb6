// The check every FITS tool makes before handing a file to cfitsio: the sizes its
// headers declare must lie within the file, so that a truncated file or a grown
// NAXISn is refused at once, with one message, and before anything is written.
#pragma once

#include "utilFITS_SIZE.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Exit status of a failed check of the tools' own (as against a cfitsio status).
constexpr int FITS_CHECK_FAILED = 1;

// 0 when the file may be handed to cfitsio: its headers fit the file, or it cannot
// be opened or does not start as FITS at all, which cfitsio reports with its own
// status. Otherwise prints the one message on standard error and returns
// FITS_CHECK_FAILED. layout, when given, receives the walk.
inline int fitsCheckDeclaredSize(const char* path, utilFitsLayout* layout = nullptr) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char start[6] = {0};
  const bool fits = ::pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) &&
                    std::memcmp(start, "SIMPLE", sizeof start) == 0;
  utilFitsLayout walked = fits ? utilFitsDeclaredSize(fd, path) : utilFitsLayout();
  ::close(fd);
  if (layout != nullptr) *layout = walked;
  if (walked.ok()) return 0;
  std::fprintf(stderr, "%s\n", walked.error.c_str());
  return FITS_CHECK_FAILED;
}
