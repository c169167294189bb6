// One media request (a row of media): a package of the packer, with the action this
// process registers on it.
#pragma once

#include <cstdint>
#include <string>

#include "MediaAction.h"

class Media {
 public:
  Media() = default;
  Media(std::string mediaRequestName, std::string mediaType, int32_t numCopies, std::string host);

  int32_t mediaRequestId_ = 0;
  std::string mediaRequestName_;
  std::string sourceId_;
  std::string dateRequested_;
  std::string dateCompleted_;
  std::string mediaRequestType_;
  std::string mediaType_;
  int32_t numCopies_ = 0;
  std::string unitNameFormat_;
  char status_ = '\0';
  std::string host_;
  int32_t incremental_ = 0;
  MediaAction mediaAction_;
};
