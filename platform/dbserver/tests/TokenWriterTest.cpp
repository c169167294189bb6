#include <gtest/gtest.h>

#include "TokenWriter.h"

namespace dbs::tds {
namespace {

TEST(TokenWriter, ServerMessagesAreExtendedErrorTokens) {
  std::string out;
  Message m{208, 1, 16, "t not found.", "proc", 3};
  TokenWriter(out).message(m, "SRV");
  std::string expected;
  TokenWriter e(expected);
  e.u8(0xE5);
  e.u16(static_cast<uint16_t>(4 + 1 + 1 + 1 + 5 + 1 + 2 + 2 + 12 + 1 + 3 + 1 + 4 + 2));
  e.u32(208);
  e.u8(1);
  e.u8(16);
  e.shortString("ZZZZZ");
  e.u8(0);   // no parameters follow
  e.u16(0);  // transaction state
  e.u16(12);
  e.bytes("t not found.");
  e.shortString("SRV");
  e.shortString("proc");
  e.u16(3);
  EXPECT_EQ(out, expected);
  // A text too long for the token's 16-bit length is cut to fit.
  std::string big;
  TokenWriter(big).message(Message{1, 1, 16, std::string(70000, 'x'), "", 1}, "SRV");
  EXPECT_EQ(big.size(), 3u + 65535u);
}

}  // namespace
}  // namespace dbs::tds
