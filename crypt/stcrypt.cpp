#include "stcrypt.h"

// The low-level DES calls are deprecated in OpenSSL 3 but are the cipher's
// definition; keep them without the warnings.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CipherKey.h"

namespace {

static_assert(sizeof(ZEL_CIPHER_KEY) == 7, "ZEL_CIPHER_KEY must be 6 characters");

// Clear and enciphered blocks of one call: a password of at most 8191 characters, a
// field of at most 16384 hexadecimal digits.
const std::size_t WORK_SIZE = 8192;
const std::size_t BLOCK = 8;

// Work buffers that are wiped whatever way the function leaves.
struct WorkBuffer {
  unsigned char bytes[WORK_SIZE];
  ~WorkBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct Schedule {
  DES_key_schedule schedule;
  ~Schedule() { OPENSSL_cleanse(&schedule, sizeof schedule); }
};

// The key block is the 6 key characters and two zero bytes; bit 7 of each byte is
// cleared when its one bits are odd in number and set when they are even.
void makeSchedule(Schedule& out) {
  DES_cblock key;
  std::memset(key, 0, sizeof key);
  std::memcpy(key, ZEL_CIPHER_KEY, 6);
  for (unsigned char& byte : key) {
    if (__builtin_popcount(byte) % 2 == 1) {
      byte &= 0x7f;
    } else {
      byte |= 0x80;
    }
  }
  DES_set_key_unchecked(&key, &out.schedule);
  OPENSSL_cleanse(key, sizeof key);
}

void cbc(const unsigned char* in, unsigned char* out, std::size_t length, int direction) {
  Schedule schedule;
  makeSchedule(schedule);
  DES_cblock iv;
  std::memset(iv, 0, sizeof iv);
  DES_ncbc_encrypt(in, out, static_cast<long>(length), &schedule.schedule, &iv, direction);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int stencrypt(char* inbuf, char* outbuf) {
  const std::size_t length = std::strlen(inbuf);
  if (length >= WORK_SIZE) return 1;
  WorkBuffer clear;
  WorkBuffer enciphered;
  std::memcpy(clear.bytes, inbuf, length);
  const std::size_t remainder = length % BLOCK;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::size_t n = length;
  for (std::size_t filler = 0; filler < BLOCK - 1 - remainder; ++filler) {
    clear.bytes[n++] = static_cast<unsigned char>(std::rand() & 0xff);
  }
  clear.bytes[n++] = static_cast<unsigned char>(remainder);

  cbc(clear.bytes, enciphered.bytes, n, DES_ENCRYPT);
  static const char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    outbuf[2 * i] = digits[enciphered.bytes[i] >> 4];
    outbuf[2 * i + 1] = digits[enciphered.bytes[i] & 0x0f];
  }
  outbuf[2 * n] = '\0';
  return 0;
}

extern "C" int stdecrypt(char* inbuf, char* outbuf) {
  // Every check comes before anything is written: a bad field leaves outbuf alone.
  const std::size_t digits = std::strlen(inbuf);
  if (digits == 0 || digits % (2 * BLOCK) != 0 || digits > 2 * WORK_SIZE) return 1;
  WorkBuffer enciphered;
  WorkBuffer clear;
  const std::size_t n = digits / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const int high = hexValue(inbuf[2 * i]);
    const int low = hexValue(inbuf[2 * i + 1]);
    if (high < 0 || low < 0) return 1;
    enciphered.bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }

  cbc(enciphered.bytes, clear.bytes, n, DES_DECRYPT);
  const unsigned char remainder = clear.bytes[n - 1];
  if (remainder > BLOCK - 1) return 1;
  const std::size_t length = n - BLOCK + remainder;
  std::memcpy(outbuf, clear.bytes, length);
  outbuf[length] = '\0';
  return 0;
}
