#include "TokenWriter.h"

#include <algorithm>
#include <limits>

namespace dbs::tds {

namespace {
// Product version 15.0.0.0: FreeTDS applies old-server workarounds below 12.0.
constexpr uint8_t PRODUCT_VERSION[4] = {15, 0, 0, 0};
constexpr uint8_t TDS_50[4] = {5, 0, 0, 0};
constexpr size_t MAX_TOKEN = 65535;  // the token's 16-bit length
}  // namespace

void TokenWriter::shortString(const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 255);
  u8(static_cast<uint8_t>(n));
  out_.append(s, 0, n);
}

void TokenWriter::envChange(uint8_t type, const std::string& newValue,
                            const std::string& oldValue) {
  size_t newLen = std::min<size_t>(newValue.size(), 255);
  size_t oldLen = std::min<size_t>(oldValue.size(), 255);
  u8(Token::ENVCHANGE);
  u16(static_cast<uint16_t>(1 + 1 + newLen + 1 + oldLen));
  u8(type);
  shortString(newValue);
  shortString(oldValue);
}

void TokenWriter::loginAck(uint8_t ack, const std::string& product) {
  size_t nameLen = std::min<size_t>(product.size(), 255);
  u8(Token::LOGINACK);
  u16(static_cast<uint16_t>(1 + 4 + 1 + nameLen + 4));
  u8(ack);
  for (uint8_t b : TDS_50) u8(b);
  shortString(product);
  for (uint8_t b : PRODUCT_VERSION) u8(b);
}

void TokenWriter::done(uint8_t token, uint16_t status, int64_t count) {
  u8(token);
  u16(status);
  u16(0);  // transaction state: unused by the clients
  int64_t clamped = std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max());
  u32(static_cast<uint32_t>(clamped));
}

void TokenWriter::returnStatus(int32_t status) {
  u8(Token::RETURNSTATUS);
  u32(static_cast<uint32_t>(status));
}

void TokenWriter::message(const Message& m, const std::string& serverName) {
  // A TDS 5.0 server sends its messages as EED: the ERROR/INFO fields plus an SQL
  // state, a status (no parameters follow) and the transaction state.
  static const std::string SQL_STATE = "ZZZZZ";
  size_t srvLen = std::min<size_t>(serverName.size(), 255);
  size_t procLen = std::min<size_t>(m.procedure.size(), 255);
  const size_t fixed = 4 + 1 + 1 + 1 + SQL_STATE.size() + 1 + 2 + 2 + 1 + 1 + 2;
  size_t textLen = std::min(m.text.size(), MAX_TOKEN - fixed - srvLen - procLen);
  u8(Token::EED);
  u16(static_cast<uint16_t>(fixed + textLen + srvLen + procLen));
  u32(static_cast<uint32_t>(m.number));
  u8(m.state);
  u8(m.severity);
  shortString(SQL_STATE);
  u8(0);   // status: no parameters follow
  u16(0);  // transaction state
  u16(static_cast<uint16_t>(textLen));
  out_.append(m.text, 0, textLen);
  shortString(serverName);
  shortString(m.procedure);
  u16(m.line);
}

}  // namespace dbs::tds
