// One row of media_actions: work in progress of one process on a media request.
#pragma once

#include <cstdint>
#include <string>

namespace dataAccessDef {
// A MediaAction unit name that names no unit: the column is left out of the insert.
inline const std::string NO_INIT_STRING_FIELD = "NO_INIT";
}  // namespace dataAccessDef

class MediaAction {
 public:
  MediaAction() = default;
  MediaAction(int32_t mediaRequestId, std::string mediaUnitName, std::string action);
  MediaAction(int32_t mediaRequestId, std::string mediaUnitName, std::string action,
              std::string time, int32_t processId);

  int32_t mediaRequestId_ = 0;
  std::string mediaUnitName_;
  std::string action_;
  std::string time_;
  int32_t processId_ = 0;
};
