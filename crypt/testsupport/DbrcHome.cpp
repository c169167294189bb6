/*
 * Writes the credentials file of a test home and makes its password fields with stencrypt.
 */
#include "DbrcHome.h"

#include <sys/stat.h>

#include <vector>

#include "Files.h"
#include "stcrypt.h"

namespace testsupport {

void DbrcHome::writeDbrc(const std::string& text, unsigned mode) const {
  // The final mode comes from chmod, which the umask does not affect.
  writeFileAtomically(dbrcPath(), text, 0600);
  ::chmod(dbrcPath().c_str(), mode);
}

std::string DbrcHome::encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  // Room for the digits and terminator: 8 characters need 16 * 2 + 1 = 33.
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, '\0');
  stencrypt(in.data(), out.data());
  return out.data();
}

}  // namespace testsupport
