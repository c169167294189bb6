/*
 * Points HOME at a temporary directory for the fixture's lifetime and enciphers passwords for the
 * lines written there.
 */
#include "DbrcFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "Files.h"
#include "stcrypt.h"

namespace dbrctest {

std::string encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  // Sixteen characters for each started group of eight, plus the terminator: 5 characters reserve
  // 17 bytes, and 8 reserve 33.
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1);
  if (stencrypt(in.data(), out.data()) != 0) throw std::runtime_error("stencrypt failed");
  return out.data();
}

DbrcHome::DbrcHome() {
  const char* home = std::getenv("HOME");
  hadHome_ = home != nullptr;
  if (hadHome_) oldHome_ = home;
  ::setenv("HOME", home_.path().c_str(), 1);
}

DbrcHome::~DbrcHome() {
  if (hadHome_) {
    ::setenv("HOME", oldHome_.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

// The chmod afterwards makes the mode exact, whatever the umask or an existing file's mode.
void DbrcHome::write(const std::string& content, unsigned mode) const {
  testsupport::writeFile(path(), content, mode);
  ::chmod(path().c_str(), mode);
}

}  // namespace dbrctest
