/*
 * Measures bare TCP over loopback in two ways: round trips on a fixed set of open connections, and
 * short connections made one after another. Both functions open a listener on a port the kernel
 * picks, start the answering side in threads, then time the client side. Both ends know the sizes
 * of request and reply beforehand, so no framing is sent. The answering loops have no count of
 * their own: they end when the client closes its socket and the next read comes up short.
 */
#include "TcpPingPong.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sole owner of a descriptor: it can be moved but not copied, so close runs once. A moved-from
// object holds -1, which the destructor skips.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Without this, Nagle's algorithm may hold back a small message until earlier data is
// acknowledged, and the rate would show that wait.
void noDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One recv may return part of a message: of 100 bytes, 60 may come first and 40 on the next pass.
// A closed peer gives 0 and so false, which ends the answering loops.
bool readExactly(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const char* buf, size_t n) {
  size_t put = 0;
  while (put < n) {
    // With MSG_NOSIGNAL a closed peer makes send fail, where SIGPIPE would otherwise end the
    // process.
    ssize_t w = ::send(fd, buf + put, n - put, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    put += static_cast<size_t>(w);
  }
  return true;
}

// A listener on a free loopback port; addr receives its address.
Fd loopbackListener(int backlog, sockaddr_in& addr) {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.get(), backlog) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  return listener;
}

}  // namespace

double tcpPingPongRate(int connections, int roundTrips, size_t requestBytes, size_t replyBytes) {
  sockaddr_in addr{};
  Fd listener = loopbackListener(connections, addr);

  std::vector<std::thread> servers;
  for (int i = 0; i < connections; ++i) {
    // Each of these threads takes one connection. They use the listener and the sizes by
    // reference, so they have to be joined before this function returns.
    servers.emplace_back([&] {
      Fd conn(::accept(listener.get(), nullptr, nullptr));
      noDelay(conn.get());
      std::vector<char> req(requestBytes), rep(replyBytes, 'r');
      while (readExactly(conn.get(), req.data(), req.size()) &&
             writeAll(conn.get(), rep.data(), rep.size())) {
      }
    });
  }
  std::vector<std::thread> clients;
  // Starts before the client threads exist, so their creation and the connects count in the time.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < connections; ++i) {
    clients.emplace_back([&, addr] {
      Fd conn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (::connect(conn.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return;
      noDelay(conn.get());
      std::vector<char> req(requestBytes, 'q'), rep(replyBytes);
      for (int k = 0; k < roundTrips; ++k)
        if (!writeAll(conn.get(), req.data(), req.size()) ||
            !readExactly(conn.get(), rep.data(), rep.size()))
          return;
    });
  }
  for (auto& t : clients) t.join();
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& t : servers) t.join();
  return connections * static_cast<double>(roundTrips) / secs;
}

double tcpConnectRate(int connects, int roundTrips, size_t requestBytes, size_t replyBytes) {
  sockaddr_in addr{};
  Fd listener = loopbackListener(16, addr);
  // As the server does: a thread for each connection it accepts.
  std::thread acceptor([&] {
    for (int i = 0; i < connects; ++i) {
      int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      // The captures are copies, because a detached thread may still run after this function has
      // returned.
      std::thread([fd, requestBytes, replyBytes] {
        Fd conn(fd);
        noDelay(conn.get());
        std::vector<char> req(requestBytes), rep(replyBytes, 'r');
        while (readExactly(conn.get(), req.data(), req.size()) &&
               writeAll(conn.get(), rep.data(), rep.size())) {
        }
      }).detach();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> req(requestBytes, 'q'), rep(replyBytes);
  for (int i = 0; i < connects; ++i) {
    // Closed at the end of each pass, inside the measured time, which also ends the peer's loop.
    Fd conn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(conn.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    noDelay(conn.get());
    for (int k = 0; k < roundTrips; ++k)
      if (!writeAll(conn.get(), req.data(), req.size()) ||
          !readExactly(conn.get(), rep.data(), rep.size()))
        throw std::runtime_error("the ping-pong peer went away");
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  acceptor.join();
  return connects / secs;
}
