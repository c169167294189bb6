// One data product of the observations table, with its disk copy. Products are kept
// in sets ordered by dp id.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

#include "MagDiskFile.h"

class RawDataProduct {
 public:
  RawDataProduct() = default;
  explicit RawDataProduct(std::string dpId);
  // A file whose place is known already: its disk (a host) and its file name.
  RawDataProduct(std::string dpId, std::string dpCat, double mjdObs, std::string diskName,
                 std::string fileName);

  bool operator<(const RawDataProduct& other) const { return dpId_ < other.dpId_; }

  std::string dpId_;
  int32_t obId_ = 0;
  std::string telId_;
  std::string insId_;
  std::string progId_;
  std::string dpClass_;
  std::string dpCat_;
  std::string dpType_;
  std::string dpTech_;
  std::string lightPath_;
  timeval expStart_{0, 0};
  double mjdObs_ = 0.0;
  double expTime_ = 0.0;
  int32_t tplSeqno_ = 0;
  int32_t tplExpno_ = 0;
  std::string detId_;
  int32_t detExpid_ = 0;
  std::string qualFlag_;
  int32_t ra_ = 0;
  int32_t dec_ = 0;
  std::string object_;
  std::string insMode_;
  std::string obsName_;
  int32_t naxis1_ = 0;
  int32_t naxis2_ = 0;
  double telAirmStart_ = 0.0;
  std::string origFile_;
  std::string detChip1Id_;
  timeval relDate_{0, 0};
  std::string publicf_;
  std::string filterPath_;
  std::string grisPath_;
  std::string gratPath_;
  std::string slitPath_;
  double detDit_ = 0.0;
  int32_t detNdit_ = 0;
  int32_t detChopCycles_ = 0;
  // The location lookup and the package copy change it in place in a set; the order
  // depends on dpId_ only.
  mutable MagDiskFile magDiskFile_;
};
