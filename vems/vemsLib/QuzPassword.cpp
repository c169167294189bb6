/*
 * Reads the password from the first line of the file named in the environment, once the file has
 * passed the ownership and mode checks. The result is assigned as the last step, so every failure
 * leaves passwd empty.
 */
#include "QuzPassword.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "merrowMessages.h"

int readQuzPassword(std::string& passwd) {
  passwd.clear();
  const char* path = std::getenv("QUZ_PASSWD_FILE");
  if (path == nullptr || *path == '\0')
    return error(
        "no subscription password: set $QUZ_PASSWD_FILE to a file whose first line holds it", "",
        0);
  struct stat st;
  if (::stat(path, &st) != 0) return sys_error("can't examine the password file ", path);
  // Anybody who can read it could register as a client or supplier.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return fmt_error(
        "password file %s refused: it must be a file of this user that group and others "
        "cannot read (chmod 600)",
        path);
  std::ifstream in(path);
  if (!in.is_open()) return sys_error("can't open the password file ", path);
  std::string line;
  std::getline(in, line);
  // getline drops just the line feed; a file with CR LF line ends would otherwise add a carriage
  // return to the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return fmt_error("password file %s holds no password on its first line", path);
  passwd = line;
  return 0;
}
