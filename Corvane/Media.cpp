/*
 * Builds a media request from its name, type, copy count and host; the id stays 0 until the caller
 * sets it.
 */
#include "Media.h"

#include <utility>

Media::Media(std::string mediaRequestName, std::string mediaType, int32_t numCopies,
             std::string host)
    : mediaRequestName_(std::move(mediaRequestName)),
      mediaType_(std::move(mediaType)),
      numCopies_(numCopies),
      host_(std::move(host)) {}
