// A private $HOME for the life of the object, holding a credentials file whose
// passwords are enciphered with the build's key. Link the CMake target
// `crypt_testsupport`.
#pragma once

#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"

namespace testsupport {

class DbrcHome {
 public:
  DbrcHome() = default;
  DbrcHome(const DbrcHome&) = delete;
  DbrcHome& operator=(const DbrcHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string dbrcPath() const { return dir_.file(".dbrc"); }
  // Writes .dbrc whole (mode 0600 unless told otherwise).
  void writeDbrc(const std::string& text, unsigned mode = 0600) const;
  // A password as the credentials file stores it.
  static std::string encipher(const std::string& password);

 private:
  TempDir dir_{"dbrc-home"};
  ScopedEnv home_{"HOME", dir_.path()};
};

}  // namespace testsupport
