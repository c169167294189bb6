// The logins file: one login a line, "user:password hash:default database"; lines
// starting with '#' are comments. It holds no clear-text password and must be
// readable and writable by its owner only.
#pragma once

#include <string>
#include <vector>

namespace dbs::tds {

struct LoginEntry {
  std::string user;
  std::string passwordHash;  // PasswordHash format
  std::string database;
};

class LoginFile {
 public:
  // Throws std::runtime_error naming the file and the line at fault.
  static LoginFile load(const std::string& path);
  // Throws std::runtime_error unless the file is a regular file without group or
  // other permission bits; the message names the file and the fix.
  static void checkOwnerOnly(const std::string& path);

  static bool validUser(const std::string& user);
  static bool validDatabase(const std::string& database);

  const LoginEntry* find(const std::string& user) const;
  // Adds the login or replaces the one with the same user.
  void put(const LoginEntry& entry);
  // Writes the file owner-only under a temporary name and renames it into place.
  void save(const std::string& path) const;

  const std::vector<LoginEntry>& entries() const { return entries_; }

 private:
  std::vector<LoginEntry> entries_;
};

}  // namespace dbs::tds
