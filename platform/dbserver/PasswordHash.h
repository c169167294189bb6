// Salted password hashes for the logins file: PBKDF2-HMAC-SHA256 with a random
// 16-byte salt, stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#pragma once

#include <string>

namespace dbs::tds {

class PasswordHash {
 public:
  static constexpr int DEFAULT_ITERATIONS = 100000;
  // Fewer would make the stored hash cheap to attack; tests use this floor.
  static constexpr int MIN_ITERATIONS = 1000;

  // Throws std::runtime_error when OpenSSL fails.
  static std::string make(const std::string& password, int iterations = DEFAULT_ITERATIONS);
  // Constant-time comparison; false for a malformed stored value.
  static bool verify(const std::string& password, const std::string& stored);
  static bool wellFormed(const std::string& stored);
};

}  // namespace dbs::tds
