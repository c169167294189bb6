/*
 * Computes the checksum with zlib, passing each piece's result into the next call so that cutting
 * a long buffer does not change it, and prints such values as decimal text.
 */
#include "crc.h"

#include <climits>
#include <cstdio>
#include <zlib.h>

uint32_t crc_buffer(size_t length, const void* buffer) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef* bytes = static_cast<const Bytef*>(buffer);
  // zlib takes lengths as uInt; feed longer buffers in pieces.
  while (length > 0) {
    uInt piece = length > UINT_MAX ? UINT_MAX : static_cast<uInt>(length);
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
}

char* crc322str(uint32_t crc, char* text) {
  snprintf(text, 11, "%u", crc);
  return text;
}
