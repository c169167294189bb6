#include "ftuRecordChecksum.h"

#include <cstring>

namespace ftu {

void ffcsum(unsigned char* buffer, long nrec, std::uint32_t* sum) {
  constexpr int words = FTU_RECORD_BYTES / 2;
  for (long r = 0; r < nrec; ++r) {
    unsigned char* record = buffer + r * FTU_RECORD_BYTES;
    std::uint32_t hi = *sum >> 16;
    std::uint32_t lo = *sum & 0xFFFF;
    // The data are big-endian and this machine little-endian, so every word is
    // exchanged, in place and in the same pass that sums it.
    for (int i = 0; i < words; i += 2) {
      std::uint16_t even;
      std::uint16_t odd;
      std::memcpy(&even, record + 2 * i, 2);
      std::memcpy(&odd, record + 2 * i + 2, 2);
      even = __builtin_bswap16(even);
      odd = __builtin_bswap16(odd);
      std::memcpy(record + 2 * i, &even, 2);
      std::memcpy(record + 2 * i + 2, &odd, 2);
      hi += even;
      lo += odd;
    }
    // 720 words of at most 0xFFFF cannot overflow 32 bits before the fold.
    while ((hi >> 16) != 0 || (lo >> 16) != 0) {
      std::uint32_t hicarry = hi >> 16;
      std::uint32_t locarry = lo >> 16;
      hi = (hi & 0xFFFF) + locarry;
      lo = (lo & 0xFFFF) + hicarry;
    }
    *sum = (hi << 16) + lo;
  }
}

void ffesum(std::uint32_t sum, int complement, char* ascii) {
  // Codes 0x3A-0x40 and 0x5B-0x60: the punctuation between digits and letters.
  static const unsigned exclude[13] = {0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40,
                                       0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60};
  static const int shift[4] = {24, 16, 8, 0};
  const std::uint32_t value = complement ? 0xFFFFFFFFu - sum : sum;

  char asc[16];
  for (int i = 0; i < 4; ++i) {
    const int byte = static_cast<int>((value >> shift[i]) & 0xFF);
    const int quotient = byte / 4 + 0x30;
    const int remainder = byte % 4;
    int ch[4] = {quotient + remainder, quotient, quotient, quotient};
    bool check = true;
    while (check) {
      check = false;
      for (unsigned code : exclude) {
        for (int j = 0; j < 4; j += 2) {
          if (static_cast<unsigned>(ch[j]) == code || static_cast<unsigned>(ch[j + 1]) == code) {
            ch[j]++;
            ch[j + 1]--;
            check = true;
          }
        }
      }
    }
    for (int j = 0; j < 4; ++j) asc[4 * j + i] = static_cast<char>(ch[j]);
  }
  // Rotated right by one: the last character comes first.
  for (int i = 0; i < 16; ++i) ascii[i] = asc[(i + 15) % 16];
  ascii[16] = '\0';
}

}  // namespace ftu
