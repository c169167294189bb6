/*
 * Receives socket bytes into one fixed buffer and cuts packets out of it. fill() alone adds and
 * compacts bytes, read() and takePendingAttention() consume them by moving pos_ forward, and
 * interruptRequested() only looks. One recv may bring in more than the packet asked for, so the
 * attention checks look in the buffer before they ask the socket. Failures of the connection
 * surface as ConnectionClosed from the blocking path.
 */
#include "PacketReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "ConnectionClosed.h"

namespace dbs::tds {

namespace {
constexpr size_t HEADER = 8;
constexpr size_t BUFFER = 65536;

size_t packetLength(const char* header) {
  return (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
}
}  // namespace

PacketReader::PacketReader(int fd) : fd_(fd), buf_(BUFFER) {}

// Needs deadline_ to be set. The remaining time is recomputed on each round, so an interrupted
// poll does not extend the deadline.
void PacketReader::waitReadable() {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      throw ConnectionClosed("the client did not complete its request in time");
    pollfd p{fd_, POLLIN, 0};
    // The cast above cut off the fraction, so one is added: with 10.6 ms left, poll waits 11 ms
    // rather than waking early at 10.
    int n = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (n > 0) return;
    if (n < 0 && errno != EINTR)
      throw ConnectionClosed(std::string("poll failed: ") + std::strerror(errno));
  }
}

bool PacketReader::fill(size_t n, bool blocking) {
  while (available() < n) {
    // The unread bytes move to the front when n bytes from pos_ would run past the buffer. With
    // pos_ 65000, end_ 65100 and n 600, only 536 bytes fit, so the 100 unread ones are moved.
    // Pointers from head() are stale after this.
    if (buf_.size() - pos_ < n) {
      std::memmove(buf_.data(), head(), available());
      end_ -= pos_;
      pos_ = 0;
    }
    if (blocking && deadline_) waitReadable();
    ssize_t got = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, blocking ? 0 : MSG_DONTWAIT);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) {
      if (available() == 0) return false;
      throw ConnectionClosed("connection closed in the middle of a packet");
    }
    if (errno == EINTR) continue;
    if (!blocking && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    throw ConnectionClosed(std::string("read failed: ") + std::strerror(errno));
  }
  return true;
}

bool PacketReader::read(TdsMessage& out) {
  out.type = 0;
  out.payload.clear();
  bool first = true;
  for (;;) {
    if (!fill(HEADER, true)) {
      if (first) return false;
      throw ConnectionClosed("connection closed in the middle of a message");
    }
    size_t length = packetLength(head());
    // Without this check, length - HEADER below would wrap around to a huge size.
    if (length < HEADER) throw ConnectionClosed("packet length below its header size");
    uint8_t type = static_cast<uint8_t>(head()[0]);
    bool last = (head()[1] & 0x01) != 0;
    // Checked before the packet is read: a hostile length never gets buffered.
    if (out.payload.size() + length - HEADER > limit_)
      throw ConnectionClosed("message larger than the server accepts");
    if (!fill(length, true)) throw ConnectionClosed("connection closed in the middle of a packet");
    if (first) out.type = type;
    first = false;
    out.payload.append(head() + HEADER, length - HEADER);
    pos_ += length;
    if (pos_ == end_) pos_ = end_ = 0;
    if (last) return true;
  }
}

// A buffered byte decides without touching the socket, since it precedes whatever the socket still
// holds. Otherwise one byte is peeked: end of stream and real errors count as an interrupt, an
// empty socket does not.
bool PacketReader::interruptRequested() {
  if (available() > 0) return static_cast<uint8_t>(head()[0]) == PacketType::ATTENTION;
  char c = 0;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return true;
  if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  return static_cast<uint8_t>(c) == PacketType::ATTENTION;
}

bool PacketReader::takePendingAttention() {
  try {
    if (available() < HEADER && !fill(HEADER, false)) return false;
  } catch (const ConnectionClosed&) {
    return false;  // the next blocking read reports it
  }
  if (static_cast<uint8_t>(head()[0]) != PacketType::ATTENTION) return false;
  size_t length = packetLength(head());
  if (length < HEADER) return false;
  if (available() < length) {
    try {
      if (!fill(length, true)) return false;
    } catch (const ConnectionClosed&) {
      return false;
    }
  }
  pos_ += length;
  if (pos_ == end_) pos_ = end_ = 0;
  return true;
}

}  // namespace dbs::tds
