// Reads TDS packets from a socket and reassembles them into messages: the 8-byte
// header (type, status with 0x01 = last packet, big-endian length including the
// header), payload concatenated until the last-packet bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbs::tds {

namespace PacketType {
constexpr uint8_t QUERY_42 = 0x01;
constexpr uint8_t LOGIN = 0x02;
constexpr uint8_t REPLY = 0x04;
constexpr uint8_t ATTENTION = 0x06;
constexpr uint8_t BULK = 0x07;
constexpr uint8_t NORMAL = 0x0F;
constexpr uint8_t PRELOGIN = 0x12;
}  // namespace PacketType

struct TdsMessage {
  uint8_t type = 0;
  std::string payload;
};

class PacketReader {
 public:
  // A larger message is a broken or hostile client, not a batch.
  static constexpr size_t MAX_MESSAGE = 256u << 20;

  explicit PacketReader(int fd) : fd_(fd) {}

  // Returns false when the peer closed the connection between messages; throws
  // ConnectionClosed on an error or a connection lost mid-message.
  bool read(TdsMessage& out);

  // Without blocking: consumes an attention packet if one is waiting at the head of
  // the stream, leaving anything else unread.
  bool takePendingAttention();

 private:
  // Makes at least n bytes available in buf_; false on EOF before any byte.
  bool fill(size_t n, bool blocking);
  void compact();

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
};

}  // namespace dbs::tds
