/*
 * Builds a media type from its name alone; the numeric fields keep their zeros.
 */
#include "MediaType.h"

#include <utility>

MediaType::MediaType(std::string mediaType) : mediaType_(std::move(mediaType)) {}
