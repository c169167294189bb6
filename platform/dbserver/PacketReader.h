// Reads TDS packets from a socket and reassembles them into messages: the 8-byte
// header (type, status with 0x01 = last packet, big-endian length including the
// header), payload concatenated until the last-packet bit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  static constexpr size_t MAX_MESSAGE = 64u << 20;

  using Deadline = std::chrono::steady_clock::time_point;

  explicit PacketReader(int fd);

  // The largest message read() accepts from now on (at most MAX_MESSAGE); a larger
  // one throws ConnectionClosed before its packets are buffered.
  void setLimit(size_t maxMessage) { limit_ = maxMessage < MAX_MESSAGE ? maxMessage : MAX_MESSAGE; }
  // Reads that have not completed by the deadline throw ConnectionClosed; nullopt:
  // no deadline.
  void setDeadline(std::optional<Deadline> deadline) { deadline_ = deadline; }

  // Returns false when the peer closed the connection between messages; throws
  // ConnectionClosed on an error or a connection lost mid-message.
  bool read(TdsMessage& out);

  // Without blocking: consumes an attention packet if one is waiting at the head of
  // the stream, leaving anything else unread.
  bool takePendingAttention();

  // Whether an attention has already been read into the buffer (no system call).
  bool attentionBuffered() const {
    return available() > 0 && static_cast<uint8_t>(head()[0]) == PacketType::ATTENTION;
  }
  // Without blocking or consuming anything: whether the next message is an
  // attention or the peer has hung up.
  bool interruptRequested();

 private:
  // Makes at least n (<= the buffer size) bytes available; false on EOF before any
  // byte, or without blocking when nothing is waiting.
  bool fill(size_t n, bool blocking);
  void waitReadable();
  size_t available() const { return end_ - pos_; }
  const char* head() const { return buf_.data() + pos_; }

  int fd_;
  // Fixed: one packet at most (the length field has 16 bits), never zero-filled again.
  std::vector<char> buf_;
  size_t pos_ = 0;  // unread bytes are [pos_, end_)
  size_t end_ = 0;
  size_t limit_ = MAX_MESSAGE;
  std::optional<Deadline> deadline_;
};

}  // namespace dbs::tds
