// One media type (a row of mediaTypes); the packer reads only the name.
#pragma once

#include <cstdint>
#include <string>

class MediaType {
 public:
  MediaType() = default;
  explicit MediaType(std::string mediaType);

  std::string mediaType_;
  int32_t capacity_ = 0;
  double threshold_ = 0.0;
  int32_t splitSize_ = 0;
  int32_t blockSize_ = 0;
  int32_t fileOverhead_ = 0;
  int32_t directoryOverhead_ = 0;
  std::string description_;
};
