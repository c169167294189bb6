/*
 * Turns a byte string into Base64 text by packing three bytes into 24 bits and cutting these into
 * four 6-bit alphabet indexes, with a tail of one or two bytes padded to four characters.
 */
#include "Base64.h"

namespace {
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64::encode(const std::string& rdata) {
  std::string out;
  out.reserve((rdata.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < rdata.size(); i += 3) {
    // The casts stop bytes above 127 from being sign-extended over their neighbours' bits.
    const unsigned v = static_cast<unsigned char>(rdata[i]) << 16 |
                       static_cast<unsigned char>(rdata[i + 1]) << 8 |
                       static_cast<unsigned char>(rdata[i + 2]);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += ALPHABET[v >> 6 & 63];
    out += ALPHABET[v & 63];
  }
  const size_t rest = rdata.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits: "f" (0x66) gives indexes 25 and 32, so "Zg==".
    unsigned v = static_cast<unsigned char>(rdata[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(rdata[i + 1]) << 8;
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += rest == 2 ? ALPHABET[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}
