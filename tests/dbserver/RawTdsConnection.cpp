/*
 * Speaks the TDS wire format by hand over a loopback TCP socket, so a caller chooses the exact
 * bytes that go out. The static builders turn names or SQL into byte strings without touching a
 * socket, and send() writes such strings unchanged. Replies come back through readMessage(), which
 * strips packet headers and joins the bodies under a single deadline. login() combines these steps
 * on a fresh connection and has to succeed before SQL requests make sense.
 */
#include "RawTdsConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {
// Fills a 31-byte slot: up to 30 bytes of text, then the used length at off + 30. "rawhost" at 0
// puts 7 in byte 30, and the next slot starts at 31. Longer values are cut to 30.
void putName(std::string& rec, size_t off, const std::string& value) {
  std::string v = value.substr(0, 30);
  rec.replace(off, v.size(), v);
  rec[off + 30] = static_cast<char>(v.size());
}
}  // namespace

RawTdsConnection::RawTdsConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, so it is saved first. The destructor does not run when a
    // constructor throws, hence the explicit close.
    int e = errno;
    ::close(fd_);
    throw std::runtime_error(std::string("connect: ") + std::strerror(e));
  }
}

RawTdsConnection::~RawTdsConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RawTdsConnection::packet(uint8_t type, bool last, const std::string& body) {
  // The length counts the header too: a 504-byte body gives 512, sent as 02 00. The field has 16
  // bits, so a body may hold at most 65527 bytes.
  const size_t len = body.size() + 8;
  std::string p{static_cast<char>(type),
                static_cast<char>(last ? 1 : 0),
                static_cast<char>((len >> 8) & 0xff),
                static_cast<char>(len & 0xff),
                0,
                0,
                0,
                0};
  return p + body;
}

std::string RawTdsConnection::loginRecord(const std::string& user, const std::string& password) {
  std::string rec(602, '\0');
  putName(rec, 0, "rawhost");
  putName(rec, 31, user);
  putName(rec, 62, password);
  putName(rec, 93, "4711");
  putName(rec, 140, "rawclient");
  putName(rec, 171, "TESTSRV");
  rec.replace(458, 4, std::string("\x05\x00\x00\x00", 4));
  rec.replace(462, 10, "CT-Library");
  rec[472] = 10;
  putName(rec, 480, "us_english");
  rec.replace(557, 3, "512");
  rec[563] = 3;
  // The capability token: request and response bitmaps of 14 bytes each.
  std::string cap =
      "\xE2\x20\x00\x01\x0e" + std::string(14, '\0') + "\x02\x0e" + std::string(14, '\0');
  rec.replace(568, cap.size(), cap);
  return rec.substr(0, 568 + cap.size());
}

std::string RawTdsConnection::languageRequest(const std::string& sql) {
  // Counts the status byte as well as the text: "select 1" gives 9, sent low byte first as 09 00
  // 00 00, unlike the big-endian packet header.
  const uint32_t len = static_cast<uint32_t>(sql.size() + 1);
  std::string payload = "\x21";
  for (int i = 0; i < 4; ++i) payload += static_cast<char>((len >> (8 * i)) & 0xff);
  payload += '\0';
  payload += sql;
  std::string out;
  for (size_t off = 0; off < payload.size(); off += 504) {
    // Using >= flags a payload of exactly 504 bytes as last, with no empty packet after it.
    const bool last = off + 504 >= payload.size();
    out += packet(0x0F, last, payload.substr(off, 504));
  }
  return out;
}

bool RawTdsConnection::send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // A closed peer must produce an error here; without MSG_NOSIGNAL, SIGPIPE could kill the test
    // process.
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool RawTdsConnection::readExactly(char* out, size_t n,
                                   std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the remaining time is worked out
    // anew.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

std::string RawTdsConnection::readMessage(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string payload;
  for (;;) {
    char header[8];
    if (!readExactly(header, 8, deadline)) return std::string();
    size_t len =
        (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
    // A length below 8 would make len - 8 wrap to a huge size.
    if (len < 8) return std::string();
    std::string body(len - 8, '\0');
    if (!readExactly(&body[0], body.size(), deadline)) return std::string();
    payload += body;
    if (header[1] & 1) return payload;
  }
}

bool RawTdsConnection::closedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    // A reset counts as closed, just like an orderly end of stream.
    if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

bool RawTdsConnection::login(const std::string& user, const std::string& password) {
  std::string rec = loginRecord(user, password);
  if (!send(packet(0x02, false, rec.substr(0, 504)) + packet(0x02, true, rec.substr(504))))
    return false;
  std::string reply = readMessage();
  // LOGINACK: 0xAD <len16> <ack8>, 5 = accepted.
  size_t at = reply.find('\xAD');
  return at != std::string::npos && at + 3 < reply.size() && reply[at + 3] == 5;
}
