#include "PacketReader.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "ConnectionClosed.h"

namespace dbs::tds {

namespace {
constexpr size_t HEADER = 8;
constexpr size_t CHUNK = 65536;

size_t packetLength(const char* header) {
  return (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
}
}  // namespace

void PacketReader::compact() {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > CHUNK) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

bool PacketReader::fill(size_t n, bool blocking) {
  while (buf_.size() - pos_ < n) {
    compact();
    size_t old = buf_.size();
    buf_.resize(old + CHUNK);
    ssize_t got = ::recv(fd_, &buf_[old], CHUNK, blocking ? 0 : MSG_DONTWAIT);
    buf_.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got > 0) continue;
    if (got == 0) {
      if (buf_.size() == pos_) return false;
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
    const char* header = buf_.data() + pos_;
    size_t length = packetLength(header);
    if (length < HEADER) throw ConnectionClosed("packet length below its header size");
    uint8_t type = static_cast<uint8_t>(header[0]);
    bool last = (header[1] & 0x01) != 0;
    if (!fill(length, true)) throw ConnectionClosed("connection closed in the middle of a packet");
    if (first) out.type = type;
    first = false;
    if (out.payload.size() + length - HEADER > MAX_MESSAGE)
      throw ConnectionClosed("message larger than the server accepts");
    out.payload.append(buf_, pos_ + HEADER, length - HEADER);
    pos_ += length;
    if (last) return true;
  }
}

bool PacketReader::takePendingAttention() {
  try {
    if (buf_.size() - pos_ < HEADER && !fill(HEADER, false)) return false;
  } catch (const ConnectionClosed&) {
    return false;  // the next blocking read reports it
  }
  if (static_cast<uint8_t>(buf_[pos_]) != PacketType::ATTENTION) return false;
  size_t length = packetLength(buf_.data() + pos_);
  if (length < HEADER) return false;
  if (buf_.size() - pos_ < length) {
    try {
      if (!fill(length, true)) return false;
    } catch (const ConnectionClosed&) {
      return false;
    }
  }
  pos_ += length;
  compact();
  return true;
}

}  // namespace dbs::tds
