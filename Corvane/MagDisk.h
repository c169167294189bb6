// One archive disk (a row of mds).
#pragma once

#include <string>

class MagDisk {
 public:
  MagDisk() = default;
  explicit MagDisk(std::string diskName);

  std::string archive_;
  std::string diskName_;
  std::string mounted_;
  std::string mountPoint_;
};
