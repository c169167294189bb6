// One executed observation of the night operations log: the transparency recorded
// for an observation block.
#pragma once

#include <string>

class Velc2NightObs {
 public:
  Velc2NightObs() = default;

  const std::string& requestId() const { return requestId_; }
  void requestId(const std::string& v) { requestId_ = v; }
  // The decimal text of the block id that was asked for.
  const std::string& obId() const { return obId_; }
  void obId(const std::string& v) { obId_ = v; }
  const std::string& skyTransparency() const { return skyTransparency_; }
  void skyTransparency(const std::string& v) { skyTransparency_ = v; }
  // A class from 0 to 2, as stored.
  int transparency() const { return transparency_; }
  void transparency(int v) { transparency_ = v; }

 private:
  std::string requestId_;
  std::string obId_;
  std::string skyTransparency_;
  int transparency_ = 0;
};
