/*
 * Checks how TDS messages are cut into packets and put together again. Each test but the packet
 * size one runs over a local socket pair: the reader or writer under test has one end, and the
 * test plays the peer on the other. Everything runs in one thread, so the bytes must be written
 * before they are read and must fit the socket's buffer. The expected packets are built and taken
 * apart by hand here, independently of the classes under test.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionClosed.h"
#include "FileDescriptor.h"
#include "PacketReader.h"
#include "PacketWriter.h"

namespace dbs::tds {
namespace {

// End a belongs to the code under test and end b to the test. Resetting b closes it, which the
// other end sees as the peer hanging up.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
  std::string readAvailable() {
    std::string out;
    char buf[4096];
    ssize_t n;
    // MSG_DONTWAIT makes recv fail once the buffer is empty, which ends the loop; a blocking call
    // would hang, since the other end is still open.
    while ((n = ::recv(b.get(), buf, sizeof buf, MSG_DONTWAIT)) > 0)
      out.append(buf, static_cast<size_t>(n));
    return out;
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(b.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  FileDescriptor a, b;
};

std::string packet(uint8_t type, bool last, const std::string& body) {
  // The length in the header includes the 8 header bytes and is sent high byte first: a body of 2
  // bytes gives 0 and 10.
  size_t len = body.size() + 8;
  std::string p{static_cast<char>(type),
                static_cast<char>(last ? 1 : 0),
                static_cast<char>(len >> 8),
                static_cast<char>(len & 0xff),
                0,
                0,
                0,
                0};
  return p + body;
}

TEST(PacketWriter, CutsMessagesIntoPacketsWithTheLastBitOnTheLastOnly) {
  // A 512-byte packet carries 504 bytes. A payload of exactly 504 therefore makes one packet with
  // no empty one after it, 1200 is split into 504, 504 and 192 (200 with its header), and an empty
  // message is still sent as a bare header of 8.
  struct Case {
    size_t payload, packetSize;
    std::vector<size_t> lengths;
  } cases[] = {
      {10, 512, {18}},           {504, 512, {512}},
      {1008, 512, {512, 512}},   {1200, 512, {512, 512, 200}},
      {5000, 4096, {4096, 920}}, {0, 512, {8}},
  };
  for (const auto& c : cases) {
    SocketPair s;
    PacketWriter w(s.a.get(), c.packetSize);
    std::string payload(c.payload, 'p');
    // The payload is appended in two uneven pieces, to show that the borders between appends leave
    // no trace in the packets.
    w.append(payload.substr(0, c.payload / 3));
    w.append(payload.substr(c.payload / 3));
    w.endMessage();
    std::string wire = s.readAvailable();
    size_t off = 0;
    std::string body;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      ASSERT_LE(off + 8, wire.size()) << c.payload;
      size_t len = (static_cast<unsigned char>(wire[off + 2]) << 8) |
                   static_cast<unsigned char>(wire[off + 3]);
      EXPECT_EQ(len, c.lengths[i]) << c.payload << " packet " << i;
      EXPECT_EQ(wire[off], 0x04);
      EXPECT_EQ(wire[off + 1], i + 1 == c.lengths.size() ? 1 : 0) << c.payload << " packet " << i;
      body += wire.substr(off + 8, len - 8);
      off += len;
    }
    EXPECT_EQ(off, wire.size());
    EXPECT_EQ(body, payload);
  }
}

TEST(PacketWriter, PacketSizeIsKeptWithinWhatTheHeaderCanCarry) {
  // Nothing is sent here, so the descriptor may be invalid. Sizes are brought into the range 512
  // to 65535, the upper end being the most a 16-bit length can hold.
  PacketWriter w(-1, 100);
  EXPECT_EQ(w.packetSize(), 512u);
  w.setPacketSize(1000000);
  EXPECT_EQ(w.packetSize(), 65535u);
}

TEST(PacketWriter, AppendsWithinTheRoomBeforeSendNeverSend) {
  SocketPair s;
  PacketWriter w(s.a.get(), 4096);
  EXPECT_EQ(w.roomBeforeSend(), 4096u - 8);
  std::string payload;
  // Fill packets until a send happens; each piece within the room must not send.
  for (int i = 0; w.sends() == 0; ++i) {
    // Stops the test if no send ever happens, as the loop would otherwise run forever.
    ASSERT_LT(i, 100);
    // A piece of exactly this size fills the packet but does not send it: the room falls to 0 and
    // the send count stays 0. The packet goes out when one more byte arrives, because until then
    // it could still be the last of its message.
    size_t room = w.roomBeforeSend();
    std::string piece(room, static_cast<char>('a' + i % 26));
    w.append(piece);
    payload += piece;
    EXPECT_EQ(w.sends(), 0u);
    EXPECT_EQ(w.roomBeforeSend(), 0u);
    w.append("x", 1);  // closes the full packet
    payload += 'x';
  }
  w.endMessage();
  std::string wire = s.readAvailable();
  std::string body;
  for (size_t off = 0; off < wire.size();) {
    size_t len = (static_cast<unsigned char>(wire[off + 2]) << 8) |
                 static_cast<unsigned char>(wire[off + 3]);
    body += wire.substr(off + 8, len - 8);
    off += len;
  }
  EXPECT_EQ(body, payload);
}

TEST(PacketReader, ReassemblesMessagesAcrossPackets) {
  SocketPair s;
  // Three packets form the first message, as only the third has the last bit set. The empty packet
  // of another type is a message of its own and must not be joined to it.
  s.write(packet(0x0F, false, "select ") + packet(0x0F, false, "1 ") + packet(0x0F, true, "go") +
          packet(0x06, true, ""));
  PacketReader r(s.a.get());
  TdsMessage m;
  ASSERT_TRUE(r.read(m));
  EXPECT_EQ(m.type, 0x0F);
  EXPECT_EQ(m.payload, "select 1 go");
  ASSERT_TRUE(r.read(m));
  EXPECT_EQ(m.type, 0x06);
  EXPECT_EQ(m.payload, "");
  // With nothing of a message read yet, a closed connection is a normal end and read returns
  // false.
  s.b.reset();
  EXPECT_FALSE(r.read(m));  // closed between messages
}

TEST(PacketReader, ConnectionLostMidMessageIsAnError) {
  // The three cuts are a whole packet that promises another, a packet that ends 2 bytes into its
  // body, and a header broken off after 3 bytes.
  for (const std::string& partial :
       {packet(0x0F, false, "sel"), packet(0x0F, true, "select").substr(0, 10),
        std::string("\x0f\x01\x00", 3)}) {
    SocketPair s;
    s.write(partial);
    s.b.reset();
    PacketReader r(s.a.get());
    TdsMessage m;
    EXPECT_THROW(r.read(m), ConnectionClosed);
  }
}

TEST(PacketReader, RefusesImpossibleLengths) {
  SocketPair s;
  // The length field says 4, less than the 8 bytes of the header itself. Subtracting the header
  // from it would give a negative body size.
  s.write(std::string("\x0f\x01\x00\x04\x00\x00\x00\x00", 8));
  PacketReader r(s.a.get());
  TdsMessage m;
  EXPECT_THROW(r.read(m), ConnectionClosed);
}

TEST(PacketReader, PendingAttentionIsTakenButNothingElse) {
  SocketPair s;
  PacketReader r(s.a.get());
  EXPECT_FALSE(r.takePendingAttention());  // nothing there, and no blocking
  // A waiting message of another type is left where it is, so the read below still gets it whole.
  s.write(packet(0x0F, true, "next batch"));
  EXPECT_FALSE(r.takePendingAttention());
  TdsMessage m;
  ASSERT_TRUE(r.read(m));
  EXPECT_EQ(m.payload, "next batch");
  // The attention is removed by the first call, so the second finds none, and the message queued
  // behind it stays readable.
  s.write(packet(0x06, true, "") + packet(0x0F, true, "after"));
  EXPECT_TRUE(r.takePendingAttention());
  EXPECT_FALSE(r.takePendingAttention());
  ASSERT_TRUE(r.read(m));
  EXPECT_EQ(m.payload, "after");
}

}  // namespace
}  // namespace dbs::tds
