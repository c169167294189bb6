/*
 * Builds packets in wire_, each behind a header that is reserved when the packet opens and filled
 * in when it closes and its length is known. append() closes full packets and sends them in
 * batches, and endMessage() closes the last one and sends the rest. The message ends only with
 * endMessage(), which must follow the final append().
 */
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
  // A size of 0 becomes 512, and the upper bound keeps each length within the header's 16 bits.
  packetSize_ = std::clamp(size, MIN_PACKET_SIZE, MAX_PACKET_SIZE);
}

void PacketWriter::append(const char* data, size_t size) {
  while (size > 0) {
    if (!isOpen_) openPacket();
    // The header counts towards the packet size. With 512-byte packets, 600 bytes fill one packet
    // with 504 and leave 96 in a second one, still open.
    size_t room = packetSize_ - (wire_.size() - open_);
    if (room == 0) {
      closePacket(false);
      if (wire_.size() >= WIRE_BATCH) flushWire();
      continue;
    }
    size_t n = std::min(room, size);
    wire_.append(data, n);
    data += n;
    size -= n;
  }
}

size_t PacketWriter::roomBeforeSend() const {
  return isOpen_ ? packetSize_ - (wire_.size() - open_) : packetSize_ - HEADER;
}

void PacketWriter::endMessage() {
  // A message without any bytes still goes out, as one packet that is only a header.
  if (!isOpen_) openPacket();
  closePacket(true);
  flushWire();
}

void PacketWriter::openPacket() {
  open_ = wire_.size();
  wire_.append(HEADER, '\0');
  isOpen_ = true;
}

void PacketWriter::closePacket(bool last) {
  size_t length = wire_.size() - open_;
  char* header = &wire_[open_];
  header[0] = static_cast<char>(0x04);
  header[1] = static_cast<char>(last ? 0x01 : 0x00);
  // The length is big-endian and includes the header: 512 is written as 02 00.
  header[2] = static_cast<char>((length >> 8) & 0xff);
  header[3] = static_cast<char>(length & 0xff);
  isOpen_ = false;
}

// Sends the closed packets; called only when no packet is open.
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
