#pragma once

#include <string>

// Hook run by KesmoClient after a retrieval stored a file. finalFilename receives
// the name under which the caller finds the file afterwards.
class KesmoClientListener {
 public:
  virtual int afterRetrieve(const std::string& filename, std::string& finalFilename) = 0;

 protected:
  // Listeners are owned by whoever made them, never deleted through this interface.
  ~KesmoClientListener() = default;
};
