// Encodes the TDS 5.0 reply tokens (little-endian) into a byte string that the
// PacketWriter then cuts into packets.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ResultTypes.h"

namespace dbs::tds {

namespace Token {
constexpr uint8_t RETURNSTATUS = 0x79;
constexpr uint8_t ERROR = 0xAA;
constexpr uint8_t INFO = 0xAB;
constexpr uint8_t LOGINACK = 0xAD;
constexpr uint8_t ROW = 0xD1;
constexpr uint8_t CAPABILITY = 0xE2;
constexpr uint8_t EED = 0xE5;
constexpr uint8_t ENVCHANGE = 0xE3;
constexpr uint8_t ROWFMT = 0xEE;
constexpr uint8_t DONE = 0xFD;
constexpr uint8_t DONEPROC = 0xFE;
constexpr uint8_t DONEINPROC = 0xFF;
// Client to server.
constexpr uint8_t LANGUAGE = 0x21;
constexpr uint8_t LOGOUT = 0x71;
}  // namespace Token

namespace DoneStatus {
constexpr uint16_t MORE = 0x01;
constexpr uint16_t ERROR = 0x02;
constexpr uint16_t IN_TRANSACTION = 0x04;
constexpr uint16_t COUNT = 0x10;
constexpr uint16_t ATTENTION = 0x20;
}  // namespace DoneStatus

namespace EnvChange {
constexpr uint8_t DATABASE = 1;
constexpr uint8_t PACKET_SIZE = 4;
}  // namespace EnvChange

namespace LoginAck {
constexpr uint8_t ACCEPTED = 5;
constexpr uint8_t REFUSED = 6;
}  // namespace LoginAck

class TokenWriter {
 public:
  explicit TokenWriter(std::string& out) : out_(out) {}

  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out_.append(b, 2);
  }
  void u32(uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    out_.append(b, 4);
  }
  void bytes(const std::string& s) { out_ += s; }
  // A string preceded by its length in one byte, cut to 255 bytes.
  void shortString(const std::string& s);

  void envChange(uint8_t type, const std::string& newValue, const std::string& oldValue);
  void loginAck(uint8_t ack, const std::string& product);
  void done(uint8_t token, uint16_t status, int64_t count);
  void returnStatus(int32_t status);
  // An EED token; the client tells errors (severity > 10) from information.
  void message(const Message& m, const std::string& serverName);

 private:
  std::string& out_;
};

}  // namespace dbs::tds
