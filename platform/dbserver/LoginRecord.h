// The TDS 4.2/5.0 login record (packet type 0x02, payload after the packet headers):
// fixed 30-byte name fields each followed by a length byte, the TDS version, the
// packet size as text, then the TDS 5.0 capability token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbs::tds {

struct LoginRecord {
  std::string host;
  std::string user;
  std::string password;
  std::string hostProcess;
  std::string application;
  std::string serverName;
  std::string library;
  std::string language;
  std::string charset;
  uint8_t tdsMajor = 0;
  uint8_t tdsMinor = 0;
  size_t packetSize = 0;     // 0: the client named none
  std::string capabilities;  // the whole capability token (0xE2 ...), empty if absent
};

// Throws std::invalid_argument when the payload is too short to be a login record.
LoginRecord parseLoginRecord(const std::string& payload);

}  // namespace dbs::tds
