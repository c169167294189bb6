// Byte reversal of 16-, 32- and 64-bit values, for FITS data (big-endian) on this
// little-endian machine.
#pragma once

#include <cstdint>

namespace ftu {

typedef std::int16_t ftuINT16;
typedef std::int32_t ftuINT32;
typedef float ftuFP32;
typedef double ftuFP64;

// ffswap2: exchanges the two bytes of each of the n 16-bit values in place.
void ffswap2(short* values, long n);

// Each returns its argument with its bytes in reverse order.
ftuINT16 SWAP_INT16_(ftuINT16 value);
ftuINT32 SWAP_INT32_(ftuINT32 value);
ftuFP32 SWAP_FP32_(ftuFP32 value);
ftuFP64 SWAP_FP64_(ftuFP64 value);

}  // namespace ftu
