#ifndef UNCOMPRESS_LISTENER_H
#define UNCOMPRESS_LISTENER_H

#include "KesmoClientListener.h"

// Decompresses a retrieved file whose name ends in ".Z" in place.
class UncompressListener : public KesmoClientListener {
 public:
  // 0 when nothing was to be done or decompression succeeded; -1 for a name too
  // short to judge; another non-zero value when decompression failed.
  // finalFilename is the name without ".Z" even then.
  int afterRetrieve(const std::string& filename, std::string& finalFilename) override;

  static const char* const UNCOMPRESS_PROGRAM;
};

#endif
