// The LZW coder's process-wide state, shared by its encoder and decoder.
#pragma once

#include <cstdint>

#include "press.h"

constexpr int UX_HSIZE = 69001;  // a prime about 5% above 2^16
constexpr int UX_BITS = 16;
constexpr int UX_INIT_BITS = 9;
constexpr int UX_CLEAR = 256;
constexpr int UX_FIRST = 257;
constexpr int UX_CHECK_GAP = 50000;
constexpr unsigned char UX_MAGIC_1 = 0x1f;
constexpr unsigned char UX_MAGIC_2 = 0x9d;
constexpr int UX_BIT_MASK = 0x1f;
constexpr int UX_BLOCK_MODE = 0x80;

struct UX_STATE {
  pfi source;
  pfi sink;
  int n_bits;
  int maxbits;
  long maxcode;
  long maxmaxcode;
  long free_ent;
  bool clear_flg;
  unsigned char buf[UX_BITS];
  int offset;
  long in_count;
  long bytes_out;
  long out_count;
  long ratio;
  long checkpoint;
};

extern UX_STATE ux;
extern int32_t htab[UX_HSIZE];
extern uint16_t codetab[UX_HSIZE];

// The largest code of width bits: 2^bits - 1, or maxmaxcode at the maximum width.
inline long uxMaxCode(int bits) { return bits == ux.maxbits ? ux.maxmaxcode : (1L << bits) - 1; }
