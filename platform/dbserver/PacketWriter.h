// Cuts a reply's token stream into TDS packets of the negotiated size (type 0x04,
// status 0x01 on the last one) and sends them in batches of packets. Tokens are
// copied once, straight into the packet being filled behind its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbs::tds {

class PacketWriter {
 public:
  static constexpr size_t DEFAULT_PACKET_SIZE = 512;
  static constexpr size_t MIN_PACKET_SIZE = 512;
  static constexpr size_t MAX_PACKET_SIZE = 65535;  // the header's 16-bit length

  explicit PacketWriter(int fd, size_t packetSize = DEFAULT_PACKET_SIZE);

  void setPacketSize(size_t size);
  size_t packetSize() const { return packetSize_; }

  // Adds bytes of the current message; full packets are sent once enough gather.
  void append(const std::string& tokens) { append(tokens.data(), tokens.size()); }
  void append(const char* data, size_t size);
  // Sends what is left of the current message with the last-packet bit.
  void endMessage();
  // Incremented on every send, so that callers can check for an attention only when
  // the client has actually received something new.
  uint64_t sends() const { return sends_; }
  // How many bytes append() takes now without a send: the room of the packet being
  // filled (a send happens only when a full packet closes).
  size_t roomBeforeSend() const;

 private:
  void openPacket();
  void closePacket(bool last);
  void flushWire();

  int fd_;
  size_t packetSize_;
  // Whole packets not yet sent, then the packet being filled from `open_` on (when
  // `isOpen_`). A full packet is closed only once more bytes come: the last packet
  // of a message must carry the last-packet bit, and only endMessage knows which
  // one that is.
  std::string wire_;
  size_t open_ = 0;
  bool isOpen_ = false;
  uint64_t sends_ = 0;
};

}  // namespace dbs::tds
