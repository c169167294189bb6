/*
 * Builds action rows, either still to be registered or with their time and process id known.
 */
#include "MediaAction.h"

#include <utility>

// Time stays empty and the process id 0; MediaActionDAO::insert sets the id and lets the database
// supply the time.
MediaAction::MediaAction(int32_t mediaRequestId, std::string mediaUnitName, std::string action)
    : mediaRequestId_(mediaRequestId),
      mediaUnitName_(std::move(mediaUnitName)),
      action_(std::move(action)) {}

MediaAction::MediaAction(int32_t mediaRequestId, std::string mediaUnitName, std::string action,
                         std::string time, int32_t processId)
    : mediaRequestId_(mediaRequestId),
      mediaUnitName_(std::move(mediaUnitName)),
      action_(std::move(action)),
      time_(std::move(time)),
      processId_(processId) {}
