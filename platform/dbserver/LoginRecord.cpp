/*
 * Cuts the fixed-layout login record into strings and numbers. parseLoginRecord() checks the size
 * once, which keeps the field() reads in bounds, then copies the fields from their offsets. The
 * capability block at the end is optional and is left unset if absent or cut short.
 */
#include "LoginRecord.h"

#include <algorithm>
#include <stdexcept>

namespace dbs::tds {

namespace {
// Payload offsets of the fields FreeTDS fills in.
constexpr size_t HOST = 0, USER = 31, PASSWORD = 62, HOST_PROCESS = 93, APPLICATION = 140,
                 SERVER = 171, TDS_VERSION = 458, LIBRARY = 462, LANGUAGE = 480, CHARSET = 525,
                 PACKET_SIZE = 557, CAPABILITY = 568;
constexpr size_t NAME = 30;
// The packet size is the last field required: 6 bytes and a length byte, so 557 + 7 = 564.
constexpr size_t MIN_RECORD = PACKET_SIZE + 7;
constexpr unsigned char CAPABILITY_TOKEN = 0xE2;

// A name field: NAME bytes, then its used length in one byte.
std::string field(const std::string& p, size_t off, size_t width = NAME) {
  // A length byte beyond the field is cut to width, e.g. 200 to 30.
  size_t len = std::min<size_t>(static_cast<unsigned char>(p[off + width]), width);
  return p.substr(off, len);
}

size_t parsePacketSize(const std::string& text) {
  size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<size_t>(c - '0');
    // Stops long before v can overflow; 0 is also the result for empty or non-numeric text.
    if (v > 1000000) return 0;
  }
  return v;
}
}  // namespace

LoginRecord parseLoginRecord(const std::string& p) {
  if (p.size() < MIN_RECORD) throw std::invalid_argument("login record too short");
  LoginRecord r;
  r.host = field(p, HOST);
  r.user = field(p, USER);
  r.password = field(p, PASSWORD);
  r.hostProcess = field(p, HOST_PROCESS);
  r.application = field(p, APPLICATION);
  r.serverName = field(p, SERVER);
  r.tdsMajor = static_cast<uint8_t>(p[TDS_VERSION]);
  r.tdsMinor = static_cast<uint8_t>(p[TDS_VERSION + 1]);
  r.library = field(p, LIBRARY, 10);
  r.language = field(p, LANGUAGE);
  r.charset = field(p, CHARSET);
  r.packetSize = parsePacketSize(field(p, PACKET_SIZE, 6));
  if (p.size() >= CAPABILITY + 3 && static_cast<unsigned char>(p[CAPABILITY]) == CAPABILITY_TOKEN) {
    // The length comes low byte first: 0E 00 is 14, so 17 bytes are kept, token and length
    // included, and the record must reach 568 + 17 = 585.
    size_t len = static_cast<unsigned char>(p[CAPABILITY + 1]) |
                 (static_cast<unsigned char>(p[CAPABILITY + 2]) << 8);
    if (CAPABILITY + 3 + len <= p.size()) r.capabilities = p.substr(CAPABILITY, 3 + len);
  }
  return r;
}

}  // namespace dbs::tds
