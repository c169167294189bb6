// Checks a login's user and password against the logins file read at start.
// A hash is slow on purpose; once a password has been verified, a keyed digest of
// it is kept in memory so that the many short connections of a test run do not pay
// the full cost again. Nothing of it is ever written out.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "LoginFile.h"

namespace dbs::tds {

class Authenticator {
 public:
  explicit Authenticator(LoginFile logins);

  // The login's entry if user and password match; thread-safe.
  std::optional<LoginEntry> authenticate(const std::string& user, const std::string& password);

 private:
  std::string quickDigest(const LoginEntry& e, const std::string& password) const;

  LoginFile logins_;
  std::string key_;   // random per process: the digests are worthless elsewhere
  std::mutex mutex_;  // guards verified_
  std::map<std::string, std::string> verified_;
};

}  // namespace dbs::tds
