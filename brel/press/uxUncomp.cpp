// The decoder of the ".Z" stream: code widths up to 16 bits, with or without block
// mode. Codes are checked against the table so that corrupt input ends with a status
// instead of running the stack out of its area.
#include <cstring>

#include "uxState.h"

namespace {

// The suffix table is the first 64 KiB of htab, the stack the rest of it.
constexpr int UX_SUFFIX_BYTES = 1 << 16;
constexpr int UX_STACK_BYTES = static_cast<int>(sizeof htab) - UX_SUFFIX_BYTES;

unsigned char* suffixTable() { return reinterpret_cast<unsigned char*>(htab); }
unsigned char* stackBase() { return reinterpret_cast<unsigned char*>(htab) + UX_SUFFIX_BYTES; }

// The group being read: its bytes and the bit position past its last whole code.
int groupBits = 0;

// The next code, or PR_END_OF_INPUT at the end of the codes.
inline __attribute__((always_inline)) long readCode() {
  if (ux.clear_flg || ux.offset >= groupBits || ux.free_ent > ux.maxcode) {
    if (ux.free_ent > ux.maxcode) {
      ++ux.n_bits;
      ux.maxcode = uxMaxCode(ux.n_bits);
    }
    if (ux.clear_flg) {
      ux.n_bits = UX_INIT_BITS;
      ux.maxcode = uxMaxCode(ux.n_bits);
      ux.clear_flg = false;
    }
    if (ux.n_bits > UX_BITS) return PR_END_OF_INPUT;
    int got = ux.source(ux.buf, ux.n_bits);
    if (got <= 0) return PR_END_OF_INPUT;
    ux.offset = 0;
    groupBits = got * 8 - (ux.n_bits - 1);
    // A cut stream may end in a group too short for one code: stale bits of the
    // previous group would be taken for one.
    if (groupBits <= 0) return PR_END_OF_INPUT;
  }
  // At most three bytes hold a code of up to 16 bits; the group's buffer has them.
  const unsigned char* bp = ux.buf + (ux.offset >> 3);
  int shift = ux.offset & 7;
  unsigned long window = bp[0] | (static_cast<unsigned long>(bp[1]) << 8);
  if (shift + ux.n_bits > 16) window |= static_cast<unsigned long>(bp[2]) << 16;
  long code = static_cast<long>((window >> shift) & ((1UL << ux.n_bits) - 1));
  ux.offset += ux.n_bits;
  return code;
}

int corrupt() {
  pr_format_message(PR_CORRUPT);
  return PR_CORRUPT;
}

int readHeader(bool& blockMode) {
  unsigned char magic[2];
  int got = ux.source(magic, 2);
  if (got < 2 || magic[0] != UX_MAGIC_1 || magic[1] != UX_MAGIC_2) {
    pr_format_message(PR_NOT_COMPRESSED);
    return PR_NOT_COMPRESSED;
  }
  unsigned char flags;
  got = ux.source(&flags, 1);
  if (got < 0) return got;
  if (got == 0) return PR_END_OF_INPUT;
  ux.maxbits = flags & UX_BIT_MASK;
  if (ux.maxbits > UX_BITS) {
    pr_format_message(PR_MAX_BITS, UX_BITS);
    return PR_MAX_BITS;
  }
  blockMode = (flags & UX_BLOCK_MODE) != 0;
  return 0;
}

}  // namespace

int ux_uncomp(pfi source, pfi sink) {
  ux = UX_STATE{};
  ux.source = source;
  ux.sink = sink;
  groupBits = 0;
  bool blockMode = false;
  int status = readHeader(blockMode);
  if (status < 0) return status;
  ux.maxmaxcode = 1L << ux.maxbits;
  ux.n_bits = UX_INIT_BITS;
  ux.maxcode = (1L << UX_INIT_BITS) - 1;
  unsigned char* suffix = suffixTable();
  for (int code = 0; code < 256; ++code) {
    codetab[code] = 0;
    suffix[code] = static_cast<unsigned char>(code);
  }
  ux.free_ent = blockMode ? UX_FIRST : 256;

  long oldcode = readCode();
  if (oldcode == PR_END_OF_INPUT) return 0;
  if (oldcode >= 256) return corrupt();
  unsigned char finchar = static_cast<unsigned char>(oldcode);
  // Written from a copy: finchar whose address is taken would live in memory.
  unsigned char first = finchar;
  if ((status = sink(&first, 1)) < 0) return status;

  unsigned char* const stack = stackBase();
  long code;
  while ((code = readCode()) != PR_END_OF_INPUT) {
    if (code == UX_CLEAR && blockMode) {
      for (int c = 0; c < 256; ++c) codetab[c] = 0;
      ux.clear_flg = true;
      ux.free_ent = 256;
      if ((code = readCode()) == PR_END_OF_INPUT) break;
    }
    if (code > ux.free_ent) return corrupt();
    long incode = code;
    int top = 0;
    if (code == ux.free_ent) {
      stack[top++] = finchar;
      code = oldcode;
    }
    while (code >= 256) {
      // A chain longer than the stack can only come from a corrupt stream.
      if (top >= UX_STACK_BYTES) return corrupt();
      stack[top++] = suffix[code];
      code = codetab[code];
    }
    finchar = suffix[code];
    if (top >= UX_STACK_BYTES) return corrupt();
    stack[top++] = finchar;
    while (top > 0) {
      if ((status = sink(&stack[--top], 1)) < 0) return status;
    }
    if (ux.free_ent < ux.maxmaxcode) {
      codetab[ux.free_ent] = static_cast<uint16_t>(oldcode);
      suffix[ux.free_ent] = finchar;
      ++ux.free_ent;
    }
    oldcode = incode;
  }
  return 0;
}
