/*
 * Listens on an IPv4 address and gives each accepted connection a thread that runs one TdsSession.
 * A single thread loops in run(), where poll waits for a connection, a byte on the wake pipe or
 * the end of the lifeline descriptor. That thread alone adds and joins workers, so the list needs
 * no lock, while the registry is shared with the session threads and with kill(). A session thread
 * announces its end through an atomic flag, and the loop joins it later. Shutdown first cuts the
 * sockets and then joins the threads.
 */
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
#include <system_error>

#include "TdsSession.h"

namespace dbs::tds {

namespace {
// Reads errno when called, so it belongs directly after the system call that failed.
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
  // With port 0 the kernel picks a port at bind, so the real number has to be read back from the
  // socket.
  socklen_t len = sizeof addr;
  if (::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw sysError("getsockname");
  port_ = ntohs(addr.sin_port);

  // Non-blocking, so that stop() cannot hang inside a signal handler when the pipe is full.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw sysError("pipe");
  wakeRead_.reset(pipeFds[0]);
  wakeWrite_.reset(pipeFds[1]);
}

// After a normal run() the worker list is already empty. This call matters when run() threw or was
// never called.
TdsServer::~TdsServer() { stopSessions(); }

void TdsServer::stop() {
  char c = 's';
  // The result can be ignored: if the pipe is full, it is readable already and the loop wakes
  // anyway. The byte is never read back, so a stop() made before run() still ends it at its first
  // poll.
  ssize_t ignored = ::write(wakeWrite_.get(), &c, 1);
  (void)ignored;
}

void TdsServer::run() {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const bool paused = now < acceptPausedUntil_;
    // While paused the listener is left out (a negative descriptor is ignored).
    pollfd fds[3] = {{paused ? -1 : listen_.get(), POLLIN, 0},
                     {wakeRead_.get(), POLLIN, 0},
                     {settings_.lifelineFd, POLLIN, 0}};
    // The cast drops fractions, so with 0.4 ms left the timeout would be 0 and the loop would
    // spin; the added 1 prevents that. When not paused, the loop wakes at least once a second,
    // which lets finished threads be joined even if nobody connects.
    int timeout = paused ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                acceptPausedUntil_ - now)
                                                .count()) +
                               1
                         : 1000;
    int n = ::poll(fds, settings_.lifelineFd >= 0 ? 3 : 2, timeout);
    if (n < 0) {
      // A stop signal can interrupt poll itself. The next round then finds the byte its handler
      // wrote.
      if (errno == EINTR) continue;
      throw sysError("poll");
    }
    // Tested before the listener, so a stop wins over connections still waiting.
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
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  FileDescriptor conn(
      ::accept4(listen_.get(), reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC));
  if (!conn.valid()) {
    // In these shortages the connection can stay queued and the listener ready, hence the pause.
    // An interrupted call or a client that has already gone is passed over silently.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      backOff(errno);
    else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      std::fprintf(stderr, "dbserver: accept: %s\n", std::strerror(errno));
    return;
  }
  // The first success after a shortage resets the log state, so the next shortage is not held back
  // by the last one's interval.
  if (descriptorsShort_) {
    std::fprintf(stderr, "dbserver: accepting connections again\n");
    descriptorsShort_ = false;
    refusedSinceLog_ = 0;
    lastDescriptorLog_ = {};
  }
  char source[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &peer.sin_addr, source, sizeof source);
  int one = 1;
  // Every request is a small write followed by a wait for the reply.
  ::setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int spid = registry_.add(conn.get());
  if (spid == 0) {
    std::fprintf(stderr, "dbserver: too many sessions, connection refused\n");
    return;
  }
  // The flag is shared because the Worker is moved into the list while its thread may already be
  // running.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto socket = std::make_shared<FileDescriptor>(std::move(conn));
  Worker w;
  w.done = done;
  TdsSession::Shared shared{engine_, auth_, throttle_, settings_.serverName,
                            std::chrono::milliseconds(settings_.loginTimeoutMs)};
  try {
    w.thread = std::thread([this, socket, spid, done, shared, peerName = std::string(source)] {
      {
        // The inner block destroys the session, which uses the bare descriptor number, before the
        // socket is closed below. The done flag is set last, so a join after it has almost nothing
        // to wait for.
        TdsSession session(socket->get(), spid, shared, peerName);
        session.run();
      }
      // Out of the registry before the descriptor closes, so that a kill can never
      // reach a reused descriptor number.
      registry_.remove(spid);
      socket->reset();
      done->store(true);
    });
  } catch (const std::system_error& e) {
    // Out of threads: the connection is refused, the server goes on.
    registry_.remove(spid);
    std::fprintf(stderr, "dbserver: cannot start a session: %s\n", e.what());
    backOff(EAGAIN);
    return;
  }
  workers_.push_back(std::move(w));
}

void TdsServer::backOff(int error) {
  const auto now = std::chrono::steady_clock::now();
  acceptPausedUntil_ = now + std::chrono::milliseconds(ACCEPT_BACKOFF_MS);
  ++refusedSinceLog_;
  descriptorsShort_ = true;
  // While accept4 keeps failing there is at most one attempt per 100 ms, so a report every 10 s
  // covers about 100 of them. The count includes the present attempt.
  if (now - lastDescriptorLog_ < std::chrono::seconds(DESCRIPTOR_LOG_INTERVAL_S)) return;
  std::fprintf(stderr,
               "dbserver: accept: %s; pausing new connections (%llu attempts since the last "
               "report, at most every %d s)\n",
               std::strerror(error), static_cast<unsigned long long>(refusedSinceLog_),
               DESCRIPTOR_LOG_INTERVAL_S);
  lastDescriptorLog_ = now;
  refusedSinceLog_ = 0;
}

// Input that arrives is read and thrown away, since unread bytes would make each poll return at
// once. Only end of file or a lasting read error counts as the end.
bool TdsServer::lifelineEnded() {
  char buf[256];
  ssize_t n = ::read(settings_.lifelineFd, buf, sizeof buf);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

void TdsServer::reapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      // The join must come before the erase: destroying a std::thread that is still joinable
      // terminates the process.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TdsServer::stopSessions() {
  // Cutting the sockets first ends reads that would otherwise keep the joins waiting for idle
  // clients.
  registry_.killAll();
  for (Worker& w : workers_) w.thread.join();
  workers_.clear();
}

}  // namespace dbs::tds
