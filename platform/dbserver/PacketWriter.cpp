#include "PacketWriter.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ConnectionClosed.h"

namespace dbs::tds {

namespace {
constexpr size_t HEADER = 8;
// Sending packets one by one costs a system call each; this many bytes go at once.
constexpr size_t WIRE_BATCH = 32768;
}  // namespace

PacketWriter::PacketWriter(int fd, size_t packetSize) : fd_(fd), packetSize_(DEFAULT_PACKET_SIZE) {
  setPacketSize(packetSize);
}

void PacketWriter::setPacketSize(size_t size) {
  packetSize_ = std::clamp(size, MIN_PACKET_SIZE, MAX_PACKET_SIZE);
}

void PacketWriter::append(const char* data, size_t size) {
  pending_.append(data, size);
  cutFullPackets();
}

void PacketWriter::cutFullPackets() {
  size_t body = packetSize_ - HEADER;
  size_t off = 0;
  // Keep at least one byte back: the last packet of a message must carry the
  // last-packet bit, and only endMessage knows which one that is.
  while (pending_.size() - off > body) {
    sendPacket(pending_.data() + off, body, false);
    off += body;
  }
  pending_.erase(0, off);
  if (wire_.size() >= WIRE_BATCH) flushWire();
}

void PacketWriter::endMessage() {
  cutFullPackets();
  sendPacket(pending_.data(), pending_.size(), true);
  pending_.clear();
  flushWire();
}

void PacketWriter::sendPacket(const char* data, size_t size, bool last) {
  size_t length = size + HEADER;
  char header[HEADER] = {static_cast<char>(0x04),
                         static_cast<char>(last ? 0x01 : 0x00),
                         static_cast<char>((length >> 8) & 0xff),
                         static_cast<char>(length & 0xff),
                         0,
                         0,
                         0,
                         0};
  wire_.append(header, HEADER);
  wire_.append(data, size);
}

void PacketWriter::flushWire() {
  size_t off = 0;
  while (off < wire_.size()) {
    ssize_t n = ::send(fd_, wire_.data() + off, wire_.size() - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      wire_.clear();
      throw ConnectionClosed(std::string("write failed: ") + std::strerror(errno));
    }
    off += static_cast<size_t>(n);
  }
  wire_.clear();
  ++sends_;
}

}  // namespace dbs::tds
