/*
 * Checks the byte exchange of integers, floating-point values and arrays of shorts against results
 * worked out by hand.
 */
#include "ftuByteSwap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ByteSwapTest, IntegersTable) {
  struct Case16 {
    // Unsigned, so that patterns such as 0xFFFF can be written as they are. 0x0080 becomes 0x8000,
    // which is -32768 as a signed value.
    std::uint16_t in;
    ftu::ftuINT16 out;
  } cases16[] = {{0x0080, -32768}, {0x0100, 1}, {0xFFFF, -1}, {0x1234, 0x3412}, {0x00FF, -256}};
  for (const auto& c : cases16) {
    EXPECT_EQ(c.out, ftu::SWAP_INT16_(static_cast<ftu::ftuINT16>(c.in))) << std::hex << c.in;
  }
  EXPECT_EQ(0x78563412, ftu::SWAP_INT32_(0x12345678));
  EXPECT_EQ(static_cast<ftu::ftuINT32>(0x80000000u), ftu::SWAP_INT32_(0x80));
  EXPECT_EQ(-1, ftu::SWAP_INT32_(-1));
}

TEST(ByteSwapTest, FloatsKeepTheirBitPatterns) {
  // 1.0f is 3F800000; reversed it reads 0000803F, a denormal.
  const ftu::ftuFP32 swapped = ftu::SWAP_FP32_(1.0f);
  std::uint32_t bits;
  // Copying the bytes gives the bit pattern without a conversion of the value.
  std::memcpy(&bits, &swapped, 4);
  EXPECT_EQ(0x0000803Fu, bits);
  EXPECT_EQ(1.0f, ftu::SWAP_FP32_(swapped));

  const ftu::ftuFP64 d = ftu::SWAP_FP64_(1.0);  // 3FF0000000000000
  std::uint64_t dbits;
  std::memcpy(&dbits, &d, 8);
  EXPECT_EQ(0x000000000000F03Full, dbits);
  EXPECT_EQ(-2.5, ftu::SWAP_FP64_(ftu::SWAP_FP64_(-2.5)));
}

TEST(ByteSwapTest, SwapsArraysInPlace) {
  short values[] = {0x0102, 0x0080, -1, 0};
  ftu::ffswap2(values, 4);
  EXPECT_EQ(0x0201, values[0]);
  EXPECT_EQ(-32768, values[1]);
  EXPECT_EQ(-1, values[2]);
  EXPECT_EQ(0, values[3]);
  // A count of zero must leave the array alone, so the first element keeps its exchanged value.
  ftu::ffswap2(values, 0);
  EXPECT_EQ(0x0201, values[0]);
}

}  // namespace
