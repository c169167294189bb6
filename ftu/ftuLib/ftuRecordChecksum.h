// FITS checksum of 2880-byte records held in memory (for instance a mapped file).
#pragma once

#include <cstdint>

namespace ftu {

// Size of a FITS record in bytes; 1440 16-bit words.
constexpr int FTU_RECORD_BYTES = 2880;

// ffcsum: given a buffer of nrec consecutive FITS records and the running 32-bit
// ones'-complement sum *sum (0 for a new data unit), adds the records to *sum by the
// FITS Checksum convention (even and odd 16-bit words summed apart, carries folded
// back). The words are byte-exchanged in place to read as big-endian values, so the
// buffer is left exchanged. Several calls over consecutive records give the sum of
// one call over all of them.
void ffcsum(unsigned char* buffer, long nrec, std::uint32_t* sum);

// ftuRecordSum: the same sum as ffcsum over the same records, leaving the buffer as it
// is: the way to sum a mapped file, whose pages a byte exchange would copy one by one
// (copy-on-write) for nothing.
void ftuRecordSum(const unsigned char* buffer, long nrec, std::uint32_t* sum);

// ffesum: writes the 16-character ASCII encoding of the checksum convention of sum
// (of its ones' complement when complement is non-zero) and a NUL to ascii[17].
void ffesum(std::uint32_t sum, int complement, char* ascii);

}  // namespace ftu
