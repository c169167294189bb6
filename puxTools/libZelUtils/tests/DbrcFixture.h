// A private HOME holding a .dbrc whose password fields are enciphered with the
// build's cipher, for the credentials readers' tests. HOME is restored afterwards.
#pragma once

#include <string>

#include "TempDir.h"

namespace dbrctest {

// The password field for password, as stencrypt writes it.
std::string encipher(const std::string& password);

class DbrcHome {
 public:
  DbrcHome();
  ~DbrcHome();
  DbrcHome(const DbrcHome&) = delete;
  DbrcHome& operator=(const DbrcHome&) = delete;

  // Writes $HOME/.dbrc with mode.
  void write(const std::string& content, unsigned mode = 0600) const;
  std::string path() const { return home_.file(".dbrc"); }
  const std::string& home() const { return home_.path(); }

 private:
  testsupport::TempDir home_{"dbrchome"};
  bool hadHome_;
  std::string oldHome_;
};

}  // namespace dbrctest
