// A real rsyslogd on a private socket that writes every message into a FIFO with its
// default pipe action, as the log daemon's system logger does; it is started by the
// command() given to zellogd and stopped when this object goes.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "Files.h"
#include "WaitFor.h"

namespace testsupport {

class RsyslogToFifo {
 public:
  static constexpr const char* RSYSLOGD = "/usr/sbin/rsyslogd";

  static bool available() { return ::access(RSYSLOGD, X_OK) == 0; }

  RsyslogToFifo(const std::string& dir, const std::string& fifo)
      : conf_(dir + "/rsyslog.conf"), socket_(dir + "/log.sock"), pidFile_(dir + "/rsyslog.pid") {
    writeFile(conf_, "global(workDirectory=\"" + dir +
                         "\")\n"
                         "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
                         "input(type=\"imuxsock\" Socket=\"" +
                         socket_ +
                         "\")\n"
                         "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")\n"
                         "*.* action(type=\"ompipe\" Pipe=\"" +
                         fifo + "\" template=\"raw\")\n");
  }
  // Waits for the logger to go: it removes its socket and pid file as it ends, which
  // must not race the removal of their directory.
  ~RsyslogToFifo() {
    std::ifstream in(pidFile_);
    int pid = 0;
    if (!(in >> pid) || pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    waitFor([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(5));
  }
  RsyslogToFifo(const RsyslogToFifo&) = delete;
  RsyslogToFifo& operator=(const RsyslogToFifo&) = delete;

  std::string command() const { return std::string(RSYSLOGD) + " -f " + conf_ + " -i " + pidFile_; }
  const std::string& socket() const { return socket_; }
  bool waitUntilListening() {
    return waitFor([&] { return ::access(socket_.c_str(), F_OK) == 0; }, std::chrono::seconds(10));
  }

  // Sends lines as liblog does, but waits where the logger's socket is full, so that
  // every line reaches the logger; the number sent.
  int send(const std::string& prefix, int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int sent = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      for (; sent < count; ++sent) {
        const std::string datagram = "<11>" + prefix + std::to_string(sent);
        if (::send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) break;
      }
    }
    ::close(fd);
    return sent;
  }

 private:
  std::string conf_, socket_, pidFile_;
};

}  // namespace testsupport
