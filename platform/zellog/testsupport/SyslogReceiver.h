// A private syslog socket for tests: binds a Unix datagram socket under a directory
// and points ZELLOG_SYSLOG_SOCKET at it, so liblog's datagrams reach the test.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class SyslogReceiver {
 public:
  // Throws std::runtime_error when the socket cannot be made.
  explicit SyslogReceiver(const std::string& dir);
  ~SyslogReceiver();
  SyslogReceiver(const SyslogReceiver&) = delete;
  SyslogReceiver& operator=(const SyslogReceiver&) = delete;

  const std::string& path() const { return path_; }
  // Every datagram received within limit of the last one (at least one wait).
  std::vector<std::string> receive(
      std::chrono::milliseconds limit = std::chrono::milliseconds(200));

 private:
  std::string path_;
  int fd_;
};

}  // namespace testsupport
