// A generated BASE/etc/freetds.conf with one section per server name, all pointing
// at one loopback port. While the object lives FREETDSCONF names the file and
// FREETDS its base directory (FreeTDS reads $FREETDS/etc/freetds.conf); the
// previous values come back on destruction.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class FreeTdsConfig {
 public:
  FreeTdsConfig(const std::string& baseDir, const std::vector<std::string>& serverNames, int port);
  ~FreeTdsConfig();
  FreeTdsConfig(const FreeTdsConfig&) = delete;
  FreeTdsConfig& operator=(const FreeTdsConfig&) = delete;

  // Rewrites the file for another port (restart on a new port).
  void setPort(int port);
  const std::string& path() const { return path_; }

  static std::string text(const std::vector<std::string>& serverNames, int port);

 private:
  std::string path_;
  std::vector<std::string> names_;
  std::optional<std::string> oldFreetds_;
  std::optional<std::string> oldFreetdsconf_;
};

}  // namespace testsupport
