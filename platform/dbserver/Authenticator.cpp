/*
 * Checks a login in two stages. authenticate() finds the user's entry, then compares a fast
 * HMAC-SHA-256 digest with the one remembered in verified_; on a miss it runs the slow
 * PasswordHash check and remembers the digest if that succeeds. logins_ and key_ do not change
 * after construction, so just verified_ needs the mutex.
 */
#include "Authenticator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "PasswordHash.h"

namespace dbs::tds {

Authenticator::Authenticator(LoginFile logins) : logins_(std::move(logins)), key_(32, '\0') {
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&key_[0]), static_cast<int>(key_.size())) != 1)
    throw std::runtime_error("no random bytes for the login cache key");
}

std::string Authenticator::quickDigest(const LoginEntry& e, const std::string& password) const {
  // The stored hash is part of the input, so a digest stands for that hash and password together.
  std::string data = e.passwordHash + '\0' + password;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::optional<LoginEntry> Authenticator::authenticate(const std::string& user,
                                                      const std::string& password) {
  const LoginEntry* e = logins_.find(user);
  if (!e) {
    // Roughly the cost of a wrong password, so that the reply time does not tell
    // which users exist.
    static const std::string dummy = PasswordHash::make("", PasswordHash::DEFAULT_ITERATIONS);
    PasswordHash::verify(password, dummy);
    return std::nullopt;
  }
  std::string digest = quickDigest(*e, password);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = verified_.find(user);
    // A differing digest is no refusal yet: the slow check below decides.
    if (it != verified_.end() &&
        CRYPTO_memcmp(it->second.data(), digest.data(), digest.size()) == 0)
      return *e;
  }
  // Runs without the lock, so that one slow hash does not hold up other logins.
  if (!PasswordHash::verify(password, e->passwordHash)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  verified_[user] = digest;
  return *e;
}

}  // namespace dbs::tds
