// The decoder of the ".Z" stream: code widths up to 16 bits, with or without block
// mode. Codes are checked against the table so that corrupt input ends with a status
// instead of running the stack out of its area.
#include <cstring>

#include "pressLocalIo.h"
#include "uxState.h"

namespace {

// The suffix table is the first 64 KiB of htab, the stack the rest of it.
constexpr int UX_SUFFIX_BYTES = 1 << 16;
constexpr int UX_STACK_BYTES = static_cast<int>(sizeof htab) - UX_SUFFIX_BYTES;

unsigned char* suffixTable() { return reinterpret_cast<unsigned char*>(htab); }
unsigned char* stackBase() { return reinterpret_cast<unsigned char*>(htab) + UX_SUFFIX_BYTES; }

// Each code's first bytes (up to 7) and, in the top byte, its string's length when
// that fits: a short string goes out from one load instead of a walk along its
// prefixes, whose every step waits for the one before.
constexpr int UX_HEAD_BYTES = 7;
constexpr uint64_t UX_LONG_HEAD = 0xffULL << 56;
uint64_t heads[1 << UX_BITS];
uint16_t lengths[1 << UX_BITS];  // a string's length where its head is UX_LONG_HEAD
inline int headLength(uint64_t head) { return static_cast<int>(head >> 56); }

// The reading of codes, kept in locals of the decoding loop: the sink call after
// every byte would otherwise make each of them a load from the process-wide state.
struct CodeReader {
  int n_bits = UX_INIT_BITS;
  long maxcode = (1L << UX_INIT_BITS) - 1;
  int offset = 0;
  int groupBits = 0;  // the bit position past the group's last whole code
  bool clear = false;
};

// The next code, or PR_END_OF_INPUT at the end of the codes; freeEnt is the next
// table code.
inline long readCode(CodeReader& r, long freeEnt) {
  if (r.clear || r.offset >= r.groupBits || freeEnt > r.maxcode) {
    if (freeEnt > r.maxcode) {
      ++r.n_bits;
      r.maxcode = uxMaxCode(r.n_bits);
    }
    if (r.clear) {
      r.n_bits = UX_INIT_BITS;
      r.maxcode = uxMaxCode(r.n_bits);
      r.clear = false;
    }
    if (r.n_bits > UX_BITS) return PR_END_OF_INPUT;
    int got = ux.source(ux.buf, r.n_bits);
    if (got <= 0) return PR_END_OF_INPUT;
    r.offset = 0;
    r.groupBits = got * 8 - (r.n_bits - 1);
    // A cut stream may end in a group too short for one code: stale bits of the
    // previous group would be taken for one.
    if (r.groupBits <= 0) return PR_END_OF_INPUT;
  }
  // At most three bytes hold a code of up to 16 bits; the group's buffer has them.
  const unsigned char* bp = ux.buf + (r.offset >> 3);
  int shift = r.offset & 7;
  unsigned long window = bp[0] | (static_cast<unsigned long>(bp[1]) << 8);
  if (shift + r.n_bits > 16) window |= static_cast<unsigned long>(bp[2]) << 16;
  long code = static_cast<long>((window >> shift) & ((1UL << r.n_bits) - 1));
  r.offset += r.n_bits;
  return code;
}

// A code's string, its head's count bytes and then the stacked ones from sp on, to
// the sink a byte per call; to the file sink's block at once where it fits.
inline int writeString(pfi sink, uint64_t head, int headCount, unsigned char* sp,
                       const unsigned char* stackTop) {
  const int stacked = static_cast<int>(stackTop - sp);
  if (sink == press_file_out) {
    PR_FILE_SINK& file = pr_file_sink;
    // The head goes in as a whole word: room is needed for all its 8 bytes.
    if (file.pending + static_cast<int>(sizeof head) + stacked <= file.appendLimit) {
      memcpy(file.block + file.pending, &head, sizeof head);
      file.pending += headCount;
      // Most strings are whole in their head: no call for an empty copy.
      if (stacked > 0) {
        memcpy(file.block + file.pending, sp, stacked);
        file.pending += stacked;
      }
      return 0;
    }
  }
  unsigned char headBytes[8];
  memcpy(headBytes, &head, sizeof head);
  int status;
  for (int k = 0; k < headCount; ++k) {
    if ((status = sink(headBytes + k, 1)) < 0) return status;
  }
  for (; sp < stackTop; ++sp) {
    if ((status = sink(sp, 1)) < 0) return status;
  }
  return 0;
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
  bool blockMode = false;
  int status = readHeader(blockMode);
  if (status < 0) return status;
  ux.maxmaxcode = 1L << ux.maxbits;
  ux.n_bits = UX_INIT_BITS;
  ux.maxcode = (1L << UX_INIT_BITS) - 1;
  unsigned char* const suffix = suffixTable();
  for (int code = 0; code < 256; ++code) {
    codetab[code] = 0;
    suffix[code] = static_cast<unsigned char>(code);
    heads[code] = static_cast<uint64_t>(code) | (1ULL << 56);
  }
  const long maxmaxcode = ux.maxmaxcode;
  long freeEnt = blockMode ? UX_FIRST : 256;
  CodeReader reader;

  long oldcode = readCode(reader, freeEnt);
  if (oldcode == PR_END_OF_INPUT) return 0;
  if (oldcode >= 256) return corrupt();
  unsigned char finchar = static_cast<unsigned char>(oldcode);
  // Written from a copy: finchar whose address is taken would live in memory.
  unsigned char first = finchar;
  if ((status = sink(&first, 1)) < 0) return status;

  unsigned char* const stack = stackBase();
  unsigned char* const stackEnd = stack + UX_STACK_BYTES;
  bool walk = false;
  long code;
  while ((code = readCode(reader, freeEnt)) != PR_END_OF_INPUT) {
    if (code == UX_CLEAR && blockMode) {
      for (int c = 0; c < 256; ++c) codetab[c] = 0;
      reader.clear = true;
      freeEnt = 256;
      if ((code = readCode(reader, freeEnt)) == PR_END_OF_INPUT) break;
    }
    if (code > freeEnt) return corrupt();
    long incode = code;
    // A code 256 right after a clear takes its prefix from the cleared table: from
    // there on only the walk along the prefixes gives what the stream says.
    if (code == freeEnt && freeEnt == 256 && blockMode) walk = true;
    // The stack grows down, so that its bytes from sp up are in the string's order.
    unsigned char* sp = stackEnd;
    if (code == freeEnt) {
      *--sp = finchar;
      code = oldcode;
    }
    uint64_t head;
    if (walk) {
      while (code >= 256) {
        // A chain longer than the stack can only come from a corrupt stream.
        if (sp <= stack) return corrupt();
        *--sp = suffix[code];
        code = codetab[code];
      }
      head = heads[code];
    } else if ((head = heads[code]) == UX_LONG_HEAD) {
      // The walk stops at the prefix whose string its head holds whole.
      for (int steps = lengths[code] - UX_HEAD_BYTES; steps > 0; --steps) {
        *--sp = suffix[code];
        code = codetab[code];
      }
      head = heads[code];
    }
    finchar = static_cast<unsigned char>(head);
    if ((status = writeString(sink, head, headLength(head), sp, stackEnd)) < 0) return status;
    if (freeEnt < maxmaxcode) {
      uint64_t prefixHead = heads[oldcode];
      int prefixLength = headLength(prefixHead);
      if (prefixLength < UX_HEAD_BYTES) {
        heads[freeEnt] = (prefixHead & ((1ULL << (8 * prefixLength)) - 1)) |
                         (static_cast<uint64_t>(finchar) << (8 * prefixLength)) |
                         (static_cast<uint64_t>(prefixLength + 1) << 56);
      } else {
        heads[freeEnt] = UX_LONG_HEAD;
        int length = prefixLength == UX_HEAD_BYTES ? UX_HEAD_BYTES : lengths[oldcode];
        lengths[freeEnt] = static_cast<uint16_t>(length + 1);
      }
    }
    if (freeEnt < maxmaxcode) {
      codetab[freeEnt] = static_cast<uint16_t>(oldcode);
      suffix[freeEnt] = finchar;
      ++freeEnt;
    }
    oldcode = incode;
  }
  ux.free_ent = freeEnt;
  ux.n_bits = reader.n_bits;
  ux.maxcode = reader.maxcode;
  ux.offset = reader.offset;
  return 0;
}
