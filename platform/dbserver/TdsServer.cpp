#include "TdsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "TdsSession.h"

namespace dbs::tds {

namespace {
std::runtime_error sysError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

TdsServer::TdsServer(Engine& engine, Authenticator& auth, Settings settings)
    : engine_(engine), auth_(auth), settings_(std::move(settings)) {
  std::string where = settings_.host + ":" + std::to_string(settings_.port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(settings_.port));
  if (::inet_pton(AF_INET, settings_.host.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + settings_.host);
  listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listen_.valid()) throw sysError("socket");
  int one = 1;
  // A restart on the same port must not wait for the old connections' TIME_WAIT.
  ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw sysError("cannot listen on " + where);
  if (::listen(listen_.get(), 128) != 0) throw sysError("listen on " + where);
  socklen_t len = sizeof addr;
  if (::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw sysError("getsockname");
  port_ = ntohs(addr.sin_port);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw sysError("pipe");
  wakeRead_.reset(pipeFds[0]);
  wakeWrite_.reset(pipeFds[1]);
}

TdsServer::~TdsServer() { stopSessions(); }

void TdsServer::stop() {
  char c = 's';
  ssize_t ignored = ::write(wakeWrite_.get(), &c, 1);
  (void)ignored;
}

void TdsServer::run() {
  for (;;) {
    pollfd fds[3] = {{listen_.get(), POLLIN, 0},
                     {wakeRead_.get(), POLLIN, 0},
                     {settings_.lifelineFd, POLLIN, 0}};
    int n = ::poll(fds, settings_.lifelineFd >= 0 ? 3 : 2, 1000);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sysError("poll");
    }
    if (fds[1].revents) break;
    if (settings_.lifelineFd >= 0 && fds[2].revents && lifelineEnded()) {
      std::fprintf(stderr, "dbserver: standard input closed, stopping\n");
      break;
    }
    if (fds[0].revents & POLLIN) accept();
    reapFinished();
  }
  stopSessions();
}

void TdsServer::accept() {
  FileDescriptor conn(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!conn.valid()) {
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      std::fprintf(stderr, "dbserver: accept: %s\n", std::strerror(errno));
    return;
  }
  int one = 1;
  // Every request is a small write followed by a wait for the reply.
  ::setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int spid = registry_.add(conn.get());
  if (spid == 0) {
    std::fprintf(stderr, "dbserver: too many sessions, connection refused\n");
    return;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto socket = std::make_shared<FileDescriptor>(std::move(conn));
  Worker w;
  w.done = done;
  w.thread = std::thread([this, socket, spid, done] {
    {
      TdsSession session(socket->get(), spid, engine_, auth_, settings_.serverName);
      session.run();
    }
    // Out of the registry before the descriptor closes, so that a kill can never
    // reach a reused descriptor number.
    registry_.remove(spid);
    socket->reset();
    done->store(true);
  });
  workers_.push_back(std::move(w));
}

bool TdsServer::lifelineEnded() {
  char buf[256];
  ssize_t n = ::read(settings_.lifelineFd, buf, sizeof buf);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

void TdsServer::reapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TdsServer::stopSessions() {
  registry_.killAll();
  for (Worker& w : workers_) w.thread.join();
  workers_.clear();
}

}  // namespace dbs::tds
