#include "ftuRecordChecksum.h"

#include <emmintrin.h>

namespace ftu {

namespace {

// Folds the carries of the two 16-bit halves into each other (ones' complement).
std::uint32_t fold(std::uint32_t hi, std::uint32_t lo) {
  while ((hi >> 16) != 0 || (lo >> 16) != 0) {
    std::uint32_t hicarry = hi >> 16;
    std::uint32_t locarry = lo >> 16;
    hi = (hi & 0xFFFF) + locarry;
    lo = (lo & 0xFFFF) + hicarry;
  }
  return (hi << 16) + lo;
}

// Adds one record's big-endian words to the sum: even words to hi, odd ones to lo.
// Sixteen bytes at a time: each 32-bit lane, its two bytes of each half exchanged,
// holds an even word below and an odd one above. 180 steps of at most 0xFFFF keep
// every lane, and their total of 720 words, well inside 32 bits. With exchange, the
// exchanged words are stored back (ffcsum's contract).
template <bool exchange>
std::uint32_t sumRecord(const unsigned char* record, std::uint32_t sum) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  __m128i even = _mm_setzero_si128();
  __m128i odd = _mm_setzero_si128();
  for (int i = 0; i < FTU_RECORD_BYTES; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + i));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    if (exchange)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(const_cast<unsigned char*>(record) + i), v);
    even = _mm_add_epi32(even, _mm_and_si128(v, low16));
    odd = _mm_add_epi32(odd, _mm_srli_epi32(v, 16));
  }
  alignas(16) std::uint32_t e[4];
  alignas(16) std::uint32_t o[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), even);
  _mm_store_si128(reinterpret_cast<__m128i*>(o), odd);
  const std::uint32_t hi = (sum >> 16) + e[0] + e[1] + e[2] + e[3];
  const std::uint32_t lo = (sum & 0xFFFF) + o[0] + o[1] + o[2] + o[3];
  return fold(hi, lo);
}

}  // namespace

void ftuRecordSum(const unsigned char* buffer, long nrec, std::uint32_t* sum) {
  for (long r = 0; r < nrec; ++r) *sum = sumRecord<false>(buffer + r * FTU_RECORD_BYTES, *sum);
}

void ffcsum(unsigned char* buffer, long nrec, std::uint32_t* sum) {
  for (long r = 0; r < nrec; ++r) *sum = sumRecord<true>(buffer + r * FTU_RECORD_BYTES, *sum);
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
