#pragma once

#include <string>

// One file asked back from the tape system.
class MorwickFileRequest {
 public:
  MorwickFileRequest(const std::string& globalKey, const std::string& linkName)
      : globalKey_(globalKey), linkName_(linkName), delivered_(false) {}

  MorwickFileRequest& setGlobalKey(const std::string& globalKey) {
    globalKey_ = globalKey;
    return *this;
  }
  const std::string& getGlobalKey() const { return globalKey_; }
  MorwickFileRequest& setLinkName(const std::string& linkName) {
    linkName_ = linkName;
    return *this;
  }
  const std::string& getLinkName() const { return linkName_; }
  MorwickFileRequest& setDelivered(bool delivered) {
    delivered_ = delivered;
    return *this;
  }
  bool getDelivered() const { return delivered_; }
  MorwickFileRequest& setStatus(const std::string& status) {
    status_ = status;
    return *this;
  }
  const std::string& getStatus() const { return status_; }

 private:
  std::string globalKey_;
  std::string linkName_;  // relative to the delivery directory
  bool delivered_;
  std::string status_;  // the tape system's error line, if any
};
