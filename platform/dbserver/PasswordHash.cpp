/*
 * Makes and checks salted password hashes in a text form of four fields separated by '$'. make()
 * draws a salt, derives the hash and writes the iteration count and salt beside it; verify() reads
 * them back through parse() and repeats the derivation with the same inputs. wellFormed() uses the
 * same parse(), so it accepts just the strings that verify() would go on to compare.
 */
#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace dbs::tds {

namespace {
constexpr const char* SCHEME = "pbkdf2-sha256";
constexpr size_t SALT_BYTES = 16;
constexpr size_t HASH_BYTES = 32;
constexpr long MAX_ITERATIONS = 10000000;

std::string toHex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Takes lower-case digits only, as toHex() writes them: "3f" gives 3 * 16 + 15 = 63. An empty
// string succeeds with no bytes, so callers check the size themselves.
bool fromHex(const std::string& s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int v = 0;
    for (size_t j = i; j < i + 2; ++j) {
      char c = s[j];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out.push_back(static_cast<unsigned char>(v));
  }
  return true;
}

struct Parsed {
  long iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

bool parse(const std::string& stored, Parsed& p) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t d = stored.find('$', start);
    parts.push_back(stored.substr(start, d == std::string::npos ? std::string::npos : d - start));
    if (d == std::string::npos) break;
    start = d + 1;
  }
  if (parts.size() != 4 || parts[0] != SCHEME) return false;
  char* end = nullptr;
  p.iterations = std::strtol(parts[1].c_str(), &end, 10);
  // The empty field is tested separately because strtol leaves *end at the terminator for it too.
  // A number too large for long comes back as LONG_MAX and fails the upper bound, which also keeps
  // the count within the int that derive() casts it to.
  if (parts[1].empty() || *end || p.iterations < 1 || p.iterations > MAX_ITERATIONS) return false;
  // The exact hash size matters: verify() compares HASH_BYTES bytes of this vector without looking
  // at its size.
  return fromHex(parts[2], p.salt) && !p.salt.empty() && fromHex(parts[3], p.hash) &&
         p.hash.size() == HASH_BYTES;
}

void derive(const std::string& password, const std::vector<unsigned char>& salt, long iterations,
            unsigned char* out) {
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        HASH_BYTES, out) != 1)
    throw std::runtime_error("PBKDF2 failed");
}
}  // namespace

std::string PasswordHash::make(const std::string& password, int iterations) {
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS)
    throw std::invalid_argument("iteration count out of range");
  std::vector<unsigned char> salt(SALT_BYTES);
  // A fresh salt for each call makes two hashes of the same password differ, so stored values can
  // be checked only through verify().
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes for the salt");
  unsigned char hash[HASH_BYTES];
  derive(password, salt, iterations, hash);
  return std::string(SCHEME) + "$" + std::to_string(iterations) + "$" +
         toHex(salt.data(), salt.size()) + "$" + toHex(hash, HASH_BYTES);
}

bool PasswordHash::verify(const std::string& password, const std::string& stored) {
  Parsed p;
  if (!parse(stored, p)) return false;
  unsigned char hash[HASH_BYTES];
  derive(password, p.salt, p.iterations, hash);
  // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
  return CRYPTO_memcmp(hash, p.hash.data(), HASH_BYTES) == 0;
}

bool PasswordHash::wellFormed(const std::string& stored) {
  Parsed p;
  return parse(stored, p);
}

}  // namespace dbs::tds
