#include "dbrc_read.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CZelUtilsPasswd.h"
#include "stcheckdbrc.h"

namespace {

const int FIELD_SIZE = 256;
const int MESSAGE_SIZE = 1024;
const char* const DBRC_NAME = ".dbrc";

std::string dbrcPath() {
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/" + DBRC_NAME;
}

int answer(int result, const std::string& reason, char* msg) {
  std::snprintf(msg, MESSAGE_SIZE, "%s", reason.c_str());
  return result;
}

}  // namespace

int dbrc_read(const char* server, const char* database, char* user, char* pw, char* msg) {
  user[0] = '\0';
  pw[0] = '\0';
  msg[0] = '\0';
  const std::string path = dbrcPath();
  const std::string entry = std::string("server ") + (server != nullptr ? server : "") +
                            " and database " + (database != nullptr ? database : "");

  std::string reason;
  const int check = stcheckdbrc(path, reason);
  if (check == 1) return answer(1, "Cannot read credentials file " + path + ": no such file.", msg);
  if (check != 0) {
    if (reason.rfind("Mode or ownership of file ", 0) == 0) {
      reason = "Mode or ownership of file " + path + " incorrect. Fix it with: chmod 600 " + path;
    }
    return answer(2, reason, msg);
  }

  std::string foundUser;
  std::string foundPassword;
  CZelUtilsPasswd reader;
  const int result =
      reader.dbrc_read(server != nullptr ? server : "", database != nullptr ? database : "",
                       foundUser, foundPassword, DBRC_NAME);
  if (result == 0) {
    std::snprintf(user, FIELD_SIZE, "%s", foundUser.c_str());
    std::snprintf(pw, FIELD_SIZE, "%s", foundPassword.c_str());
    return 0;
  }
  // The reader fills the user before deciphering, so a set user means the line was
  // found and its password field is what failed.
  if (!foundUser.empty()) {
    std::snprintf(user, FIELD_SIZE, "%s", foundUser.c_str());
    return answer(3, "Password field of " + entry + " in " + path + " cannot be deciphered.", msg);
  }
  return answer(1, "No entry for " + entry + " in " + path + ".", msg);
}
