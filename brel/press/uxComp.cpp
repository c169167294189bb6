// The encoder of the ".Z" stream: 16-bit codes, block mode, clear codes once the
// table is full and the ratio falls.
#include <cstring>

#include "uxState.h"

namespace {

int writeBytes(unsigned char* bytes, int count) {
  int status = ux.sink(bytes, count);
  if (status < 0) return status;
  ux.bytes_out += count;
  return 0;
}

int outputCode(long code) {
  // Bits go in least-significant first; the group buffer holds 8 codes of n_bits.
  unsigned char* bp = ux.buf + (ux.offset >> 3);
  int shift = ux.offset & 7;
  int bits = ux.n_bits;
  long rest = code;
  *bp = static_cast<unsigned char>((*bp & ((1 << shift) - 1)) | (rest << shift));
  ++bp;
  bits -= 8 - shift;
  rest >>= 8 - shift;
  while (bits > 0) {
    *bp++ = static_cast<unsigned char>(rest);
    rest >>= 8;
    bits -= 8;
  }
  ux.offset += ux.n_bits;
  if (ux.offset == 8 * ux.n_bits) {
    int status = writeBytes(ux.buf, ux.n_bits);
    if (status < 0) return status;
    ux.offset = 0;
  }
  if (ux.free_ent > ux.maxcode || ux.clear_flg) {
    if (ux.offset > 0) {
      int status = writeBytes(ux.buf, ux.n_bits);
      if (status < 0) return status;
    }
    ux.offset = 0;
    if (ux.clear_flg) {
      ux.n_bits = UX_INIT_BITS;
      ux.maxcode = uxMaxCode(ux.n_bits);
      ux.clear_flg = false;
    } else {
      ++ux.n_bits;
      ux.maxcode = uxMaxCode(ux.n_bits);
    }
  }
  return 0;
}

int flush() {
  if (ux.offset > 0) {
    int status = writeBytes(ux.buf, (ux.offset + 7) / 8);
    if (status < 0) return status;
  }
  ux.offset = 0;
  return 0;
}

void clearHash() {
  for (int32_t& entry : htab) entry = -1;
}

// At a checkpoint with the table full: keep going while the ratio improves, else
// start a new table.
int checkRatio() {
  ux.checkpoint = ux.in_count + UX_CHECK_GAP;
  long rat;
  if (ux.in_count < 0x800000L) {
    rat = (ux.in_count << 8) / ux.bytes_out;
  } else {
    long divisor = ux.bytes_out >> 8;
    rat = divisor == 0 ? 0x7fffffffL : ux.in_count / divisor;
  }
  if (rat > ux.ratio) {
    ux.ratio = rat;
    return 0;
  }
  ux.ratio = 0;
  clearHash();
  ux.free_ent = UX_FIRST;
  ux.clear_flg = true;
  return outputCode(UX_CLEAR);
}

// Looks for (ent, c) in the hash; true with ent set to its code, else false with
// *slot where it goes.
bool findString(long& ent, int c, int& slot) {
  long fcode = (static_cast<long>(c) << UX_BITS) + ent;
  int i = (c << 8) ^ static_cast<int>(ent);
  if (htab[i] == fcode) {
    ent = codetab[i];
    return true;
  }
  if (htab[i] >= 0) {
    int disp = i == 0 ? 1 : UX_HSIZE - i;
    for (;;) {
      i -= disp;
      if (i < 0) i += UX_HSIZE;
      if (htab[i] == fcode) {
        ent = codetab[i];
        return true;
      }
      if (htab[i] <= 0) break;
    }
  }
  slot = i;
  return false;
}

}  // namespace

int ux_comp(pfi source, pfi sink) {
  ux = UX_STATE{};
  ux.source = source;
  ux.sink = sink;
  unsigned char header[3] = {UX_MAGIC_1, UX_MAGIC_2, UX_BITS | UX_BLOCK_MODE};
  int status = sink(header, 2);
  if (status < 0) return status;
  if ((status = sink(header + 2, 1)) < 0) return status;
  ux.bytes_out = 3;
  ux.in_count = 1;
  ux.maxbits = UX_BITS;
  ux.maxmaxcode = 1L << UX_BITS;
  ux.checkpoint = UX_CHECK_GAP;
  ux.n_bits = UX_INIT_BITS;
  ux.maxcode = (1L << UX_INIT_BITS) - 1;
  ux.free_ent = UX_FIRST;

  unsigned char byte;
  int got = source(&byte, 1);
  if (got < 0) return got;
  if (got == 0) return PR_END_OF_INPUT;
  long ent = byte;
  clearHash();

  // The count stays in a register: the source call in between would make it a load
  // and a store per byte. ux.in_count is brought up to date where it is read.
  long inCount = ux.in_count;
  while ((got = source(&byte, 1)) == 1) {
    ++inCount;
    int c = byte;
    int32_t fcode = static_cast<int32_t>((static_cast<long>(c) << UX_BITS) + ent);
    int slot = 0;
    if (findString(ent, c, slot)) continue;
    if ((status = outputCode(ent)) < 0) return status;
    ++ux.out_count;
    ent = c;
    if (ux.free_ent < ux.maxmaxcode) {
      codetab[slot] = static_cast<uint16_t>(ux.free_ent++);
      htab[slot] = fcode;
    } else if (inCount >= ux.checkpoint) {
      ux.in_count = inCount;
      if ((status = checkRatio()) < 0) return status;
    }
  }
  ux.in_count = inCount;
  if (got < 0 && got != PR_END_OF_INPUT) return got;
  if ((status = outputCode(ent)) < 0) return status;
  ++ux.out_count;
  return flush();
}
