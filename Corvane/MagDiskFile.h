// One copy of a file on an archive disk (a row of mdfiles with its disk).
#pragma once

#include <cstdint>
#include <string>

#include "MagDisk.h"

class MagDiskFile {
 public:
  MagDiskFile() = default;
  explicit MagDiskFile(std::string fileId);
  MagDiskFile(std::string diskName, std::string fname);

  std::string fileId_;
  std::string diskName_;
  std::string fname_;
  int32_t fsize_ = 0;
  char status_ = '\0';
  int32_t uncompFSize_ = 0;
  std::string compression_;
  std::string format_;
  MagDisk magDisk_;
  // The file name the copy started from: the package copy replaces fname_ by its base
  // name, and a retry must still fetch the original path. Empty until the first copy.
  std::string sourceFname_;
};
