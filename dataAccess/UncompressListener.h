#pragma once

#include "KesmoClientListener.h"

// Decompresses a retrieved file whose name ends in ".Z" in place. Final: its base's
// destructor is not virtual.
class UncompressListener final : public KesmoClientListener {
 public:
  // 0 when nothing was to be done or decompression succeeded; -1 for a name too
  // short to judge; another non-zero value when decompression failed.
  // finalFilename is the name without ".Z" even then.
  int afterRetrieve(const std::string& filename, std::string& finalFilename) override;

  static const char* const UNCOMPRESS_PROGRAM;
};
