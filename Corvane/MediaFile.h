// One file of a media request (a row of media_files).
#pragma once

#include <cstdint>
#include <string>

// Carries one file between callers and MediaFileDAO, whose search fills in just the id, name and
// status.
class MediaFile {
 public:
  MediaFile() = default;
  MediaFile(std::string fileId, std::string fileName, int32_t fileSize, int32_t uncompFileSize,
            char compressionFlag, char status);

  std::string fileId_;
  std::string fileName_;
  int32_t mediaRequestId_ = 0;
  std::string mediaUnitName_;
  std::string dateNotified_;
  std::string sourceId_;
  int32_t fileSize_ = 0;
  int32_t uncompFileSize_ = 0;
  // The null character here or in status_ is stored as an empty text.
  char compressionFlag_ = '\0';
  char status_ = '\0';
};
