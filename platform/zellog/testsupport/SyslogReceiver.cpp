/*
 * Binds a datagram socket and publishes its path in the environment, where the logger looks it up
 * at each send, then collects what arrives. The destructor withdraws the variable before it closes
 * and unlinks the socket. The variable is process-wide, so one receiver at a time can be in force.
 */
#include "SyslogReceiver.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

SyslogReceiver::SyslogReceiver(const std::string& dir) : path_(dir + "/syslog.sock"), fd_(-1) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The test leaves room for the terminator that strcpy also writes.
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::strcpy(address.sun_path, path_.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind " + path_);
  ::setenv("ZELLOG_SYSLOG_SOCKET", path_.c_str(), 1);
}

SyslogReceiver::~SyslogReceiver() {
  ::unsetenv("ZELLOG_SYSLOG_SOCKET");
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

std::vector<std::string> SyslogReceiver::receive(std::chrono::milliseconds limit) {
  std::vector<std::string> datagrams;
  char buffer[8192];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) break;
    // One recv takes one whole datagram, cut at 8192 bytes.
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) break;
    datagrams.emplace_back(buffer, static_cast<size_t>(n));
  }
  return datagrams;
}

}  // namespace testsupport
