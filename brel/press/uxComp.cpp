// The encoder of the ".Z" stream: 16-bit codes, block mode, clear codes once the
// table is full and the ratio falls.
#include <cstring>

#include "pressLocalIo.h"
#include "uxState.h"

namespace {

// Every pair added since the last clear, by a hash of its fcode: a clear bit proves a
// pair absent, so that the search for it need not walk the probe to its end. A
// table near full makes that walk long: about 18 slots once it is full. 32 KiB: with
// the tables it stays within a core's 512 KiB cache, and a fifth of its bits are set
// when the table is full.
constexpr int UX_SEEN_BITS = 18;
uint64_t seen[(1 << UX_SEEN_BITS) / 64];

inline uint32_t seenBit(int32_t fcode) {
  return (static_cast<uint32_t>(fcode) * 0x9e3779b1u) >> (32 - UX_SEEN_BITS);
}
inline bool maybeSeen(int32_t fcode) {
  const uint32_t bit = seenBit(fcode);
  return (seen[bit >> 6] >> (bit & 63)) & 1;
}
inline void markSeen(int32_t fcode) {
  const uint32_t bit = seenBit(fcode);
  seen[bit >> 6] |= 1ULL << (bit & 63);
}

void clearTable() {
  for (int32_t& entry : htab) entry = -1;
  memset(seen, 0, sizeof seen);
}

// The encoder's state while it runs, in a local object: the calls of the source and
// sink in between would otherwise make each field a load and a store of ux. ux is
// brought up to date before every sink call, which may look at it, and at the end.
class LzwEncoder {
 public:
  explicit LzwEncoder(pfi sink) : sink_(sink) {}

  void publish() const {
    ux.n_bits = nBits_;
    ux.maxcode = maxcode_;
    ux.free_ent = freeEnt_;
    ux.clear_flg = clear_;
    ux.offset = offset_;
    ux.in_count = inCount_;
    ux.bytes_out = bytesOut_;
    ux.out_count = outCount_;
    ux.ratio = ratio_;
    ux.checkpoint = checkpoint_;
  }

  // Puts code into the group at the current width; writes the group when it is full
  // or when the width changes.
  int output(long code) {
    // The group is built in a zeroed copy, 32 bits at a time; its bytes then replace
    // those of ux.buf that its codes cover, so that a padded group goes out with what
    // ux.buf held past them, as it always has.
    unsigned char* at = group_ + (offset_ >> 3);
    uint32_t word;
    memcpy(&word, at, sizeof word);
    word |= static_cast<uint32_t>(code) << (offset_ & 7);
    memcpy(at, &word, sizeof word);
    offset_ += nBits_;
    if (offset_ == 8 * nBits_) {
      int status = writeGroup(nBits_, nBits_);
      if (status < 0) return status;
      offset_ = 0;
    }
    if (freeEnt_ > maxcode_ || clear_) return nextWidth();
    return 0;
  }

  int flush() {
    if (offset_ > 0) {
      int count = (offset_ + 7) / 8;
      int status = writeGroup(count, count);
      if (status < 0) return status;
    }
    offset_ = 0;
    return 0;
  }

  // Adds (ent, c) as the next code at slot while there is room; once the table is
  // full, checks the ratio at each checkpoint.
  int add(int slot, int32_t fcode) {
    if (freeEnt_ < UX_MAXMAXCODE) {
      codetab[slot] = static_cast<uint16_t>(freeEnt_++);
      htab[slot] = fcode;
      markSeen(fcode);
      return 0;
    }
    if (inCount_ >= checkpoint_) return checkRatio();
    return 0;
  }

  bool full() const { return freeEnt_ >= UX_MAXMAXCODE; }

  long inCount_ = 1;
  long outCount_ = 0;

 private:
  static constexpr long UX_MAXMAXCODE = 1L << UX_BITS;

  // Writes the group's count bytes that its codes cover, sent as length bytes of
  // ux.buf; a new group starts zeroed.
  int writeGroup(int covered, int length) {
    memcpy(ux.buf, group_, covered);
    memset(group_, 0, sizeof group_);
    publish();
    int status = sink_(ux.buf, length);
    if (status < 0) return status;
    bytesOut_ += length;
    return 0;
  }

  int nextWidth() {
    if (offset_ > 0) {
      int status = writeGroup((offset_ + 7) / 8, nBits_);
      if (status < 0) return status;
    }
    offset_ = 0;
    if (clear_) {
      nBits_ = UX_INIT_BITS;
      clear_ = false;
    } else {
      ++nBits_;
    }
    maxcode_ = nBits_ == UX_BITS ? UX_MAXMAXCODE : (1L << nBits_) - 1;
    return 0;
  }

  // At a checkpoint with the table full: keep going while the ratio improves, else
  // start a new table.
  int checkRatio() {
    checkpoint_ = inCount_ + UX_CHECK_GAP;
    long rat;
    if (inCount_ < 0x800000L) {
      rat = (inCount_ << 8) / bytesOut_;
    } else {
      long divisor = bytesOut_ >> 8;
      rat = divisor == 0 ? 0x7fffffffL : inCount_ / divisor;
    }
    if (rat > ratio_) {
      ratio_ = rat;
      return 0;
    }
    ratio_ = 0;
    clearTable();
    freeEnt_ = UX_FIRST;
    clear_ = true;
    return output(UX_CLEAR);
  }

  pfi sink_;
  int nBits_ = UX_INIT_BITS;
  long maxcode_ = (1L << UX_INIT_BITS) - 1;
  long freeEnt_ = UX_FIRST;
  bool clear_ = false;
  int offset_ = 0;
  long bytesOut_ = 3;
  long ratio_ = 0;
  long checkpoint_ = UX_CHECK_GAP;
  // A code of up to 16 bits at a bit offset up to 7 spans at most 3 bytes of a 4-byte
  // word: the last code of a 16-byte group reaches one word past it.
  unsigned char group_[UX_BITS + 4] = {};
};

// The probe for (ent, c) past the slot i it hashes to, whose entry is not fcode: its
// code, or -1 with slot where it goes (left alone when the table is full: nothing
// goes in). The probe steps by i: 0 ends it as -1 does, except at that first slot.
long probeString(int i, int32_t entry, int32_t fcode, bool full, int& slot) {
  if (entry >= 0) {
    const int disp = i == 0 ? 1 : UX_HSIZE - i;
    if (!maybeSeen(fcode)) {
      if (full) return -1;
      do {
        i -= disp;
        if (i < 0) i += UX_HSIZE;
      } while (htab[i] > 0);
    } else {
      for (;;) {
        i -= disp;
        if (i < 0) i += UX_HSIZE;
        entry = htab[i];
        if (entry == fcode) return codetab[i];
        if (entry <= 0) break;
      }
    }
  }
  slot = i;
  return -1;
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
  LzwEncoder encoder(sink);
  ux.maxbits = UX_BITS;
  ux.maxmaxcode = 1L << UX_BITS;
  encoder.publish();

  unsigned char byte;
  int got = source(&byte, 1);
  if (got < 0) return got;
  if (got == 0) return PR_END_OF_INPUT;
  int ent = byte;
  clearTable();

  // The bytes come in runs (PressByteInput), so that the loop over them is one the
  // compiler sees whole. The pair's first slot is read inline, its code with its
  // entry so that a hit waits for one load, not two in a row.
  PressByteInput input(source);
  PR_INPUT_RUN run{nullptr, nullptr};
  while ((got = input.refill(run)) == 1) {
    const long countBefore = encoder.inCount_;
    const unsigned char* next = run.next;
    while (next < run.end) {
      const int c = *next++;
      const int32_t fcode = static_cast<int32_t>((c << UX_BITS) + ent);
      const int i = (c << 8) ^ ent;
      const int32_t entry = htab[i];
      const long code = codetab[i];
      if (entry == fcode) {
        ent = static_cast<int>(code);
        continue;
      }
      int slot = 0;
      const long found = probeString(i, entry, fcode, encoder.full(), slot);
      if (found >= 0) {
        ent = static_cast<int>(found);
        continue;
      }
      encoder.inCount_ = countBefore + (next - run.next);
      input.sync(next, run);
      if ((status = encoder.output(ent)) < 0) return status;
      ++encoder.outCount_;
      ent = c;
      if ((status = encoder.add(slot, fcode)) < 0) return status;
    }
    encoder.inCount_ = countBefore + (run.end - run.next);
    input.sync(run.end, run);
  }
  if (got < 0 && got != PR_END_OF_INPUT) return got;
  if ((status = encoder.output(ent)) < 0) return status;
  ++encoder.outCount_;
  status = encoder.flush();
  encoder.publish();
  return status;
}
