// A TCP connection to the server that speaks raw TDS bytes, for tests of hostile or
// broken clients: packets are written as given and replies read with a bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class RawTdsConnection {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error on failure.
  explicit RawTdsConnection(int port);
  ~RawTdsConnection();
  RawTdsConnection(const RawTdsConnection&) = delete;
  RawTdsConnection& operator=(const RawTdsConnection&) = delete;

  // One packet: the 8-byte header (type, status 1 when last, big-endian length) and
  // the body.
  static std::string packet(uint8_t type, bool last, const std::string& body);
  // The payload of a TDS 5.0 login record as FreeTDS builds it (about 600 bytes).
  static std::string loginRecord(const std::string& user, const std::string& password);
  // A LANGUAGE request (0x0F packet with a 0x21 token) carrying `sql`, in packets of
  // at most 512 bytes.
  static std::string languageRequest(const std::string& sql);

  // False when the peer has closed or reset the connection.
  bool send(const std::string& bytes);
  // The payload of the next whole reply message; empty when the connection closed or
  // nothing came within the limit.
  std::string readMessage(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the server closes the connection within the limit (anything it sends
  // meanwhile is read and dropped).
  bool closedWithin(std::chrono::milliseconds limit);
  // Logs in; true when the login was accepted.
  bool login(const std::string& user, const std::string& password);
  int fd() const { return fd_; }

 private:
  bool readExactly(char* out, size_t n, std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
};
