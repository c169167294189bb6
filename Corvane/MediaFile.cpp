/*
 * Builds a file row without its request; mediaRequestId_ stays 0 and has to be set before the row
 * is inserted.
 */
#include "MediaFile.h"

#include <utility>

MediaFile::MediaFile(std::string fileId, std::string fileName, int32_t fileSize,
                     int32_t uncompFileSize, char compressionFlag, char status)
    : fileId_(std::move(fileId)),
      fileName_(std::move(fileName)),
      fileSize_(fileSize),
      uncompFileSize_(uncompFileSize),
      compressionFlag_(compressionFlag),
      status_(status) {}
