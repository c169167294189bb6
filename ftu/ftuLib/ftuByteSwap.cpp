#include "ftuByteSwap.h"

#include <cstring>

namespace ftu {

void ffswap2(short* values, long n) {
  for (long i = 0; i < n; ++i) {
    const auto u = static_cast<std::uint16_t>(values[i]);
    values[i] = static_cast<short>(static_cast<std::uint16_t>((u << 8) | (u >> 8)));
  }
}

ftuINT16 SWAP_INT16_(ftuINT16 value) {
  return static_cast<ftuINT16>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
}

ftuINT32 SWAP_INT32_(ftuINT32 value) {
  return static_cast<ftuINT32>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
}

namespace {

// The floating values go through their bit patterns: a reversed float is in general
// not the same number, and may not be a number at all.
template <typename Bits, typename Float>
Float reversedFloat(Float value) {
  static_assert(sizeof(Bits) == sizeof(Float), "a bit pattern of the float's size");
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  if constexpr (sizeof bits == 4)
    bits = __builtin_bswap32(bits);
  else
    bits = __builtin_bswap64(bits);
  Float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

}  // namespace

ftuFP32 SWAP_FP32_(ftuFP32 value) { return reversedFloat<std::uint32_t>(value); }

ftuFP64 SWAP_FP64_(ftuFP64 value) { return reversedFloat<std::uint64_t>(value); }

}  // namespace ftu
