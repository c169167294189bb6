/*
 * Looks up a login in a file under HOME that must first pass stcheckdbrc. read_info then scans it
 * line by line, strtokens cuts each line into fields in place, and the password field of the first
 * match goes through stdecrypt. Both outputs are cleared at the start, so a failure never leaves
 * the caller's old values; the user is set before deciphering and so survives a field that does
 * not decipher.
 */
#include "CZelUtilsPasswd.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "stcheckdbrc.h"
#include "stcrypt.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int CZelUtilsPasswd::dbrc_read(const std::string& server, const std::string& database,
                               std::string& user, std::string& password, std::string fileName) {
  user.clear();
  password.clear();
  const char* home = std::getenv("HOME");
  const std::string path = std::string(home != nullptr ? home : ".") + "/" + fileName;

  // The file holds passwords under a key every binary carries: trust it only when it
  // is the real user's and closed to everybody else.
  std::string reason;
  if (stcheckdbrc(path, reason) != 0) return 1;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return 1;

  char userField[FIELD_SIZE] = "";
  char passwordField[FIELD_SIZE] = "";
  if (read_info(file.get(), server, database, userField, passwordField) != 0) return 1;
  file.reset();
  user = userField;

  char deciphered[FIELD_SIZE] = "";
  const int result = stdecrypt(passwordField, deciphered);
  if (result == 0) password = deciphered;
  // The deciphered text must not linger on the stack.
  volatile char* wipe = deciphered;
  for (int i = 0; i < FIELD_SIZE; ++i) wipe[i] = '\0';
  return result != 0 ? 1 : 0;
}

int CZelUtilsPasswd::read_info(FILE* file, const std::string& server, const std::string& database,
                               char* user, char* passwordField) const {
  char line[LINE_SIZE];
  // The rest of an overlong line stays in the stream and is matched on the next pass as a line of
  // its own.
  while (std::fgets(line, sizeof line, file) != nullptr) {
    char* tokens[MAX_TOKENS];
    int count = 0;
    strtokens(line, MAX_TOKENS, tokens, count);
    // The count goes first because tokens beyond it are uninitialised. Fields after the fourth,
    // such as an alias, are ignored.
    if (count < 4 || server != tokens[0]) continue;
    if (!database.empty() && database != tokens[1]) continue;
    // A field too long for the buffers makes the line unusable, not truncated.
    if (std::strlen(tokens[2]) >= FIELD_SIZE || std::strlen(tokens[3]) >= FIELD_SIZE) continue;
    std::strcpy(user, tokens[2]);
    std::strcpy(passwordField, tokens[3]);
    return 0;
  }
  return 1;
}

void CZelUtilsPasswd::strtokens(char* buffer, int max, char** tokens, int& count) const {
  count = 0;
  if (max <= 0) return;
  bool inToken = false;
  bool quoted = false;
  for (char* p = buffer; *p != '\0'; ++p) {
    if (!inToken) {
      if (isBlank(*p)) continue;
      quoted = *p == '"';
      // A quoted token starts behind its quote, so "SRV A" yields SRV A and a bare pair of quotes
      // yields an empty token.
      tokens[count++] = quoted ? p + 1 : p;
      inToken = true;
      continue;
    }
    const bool ends = quoted ? *p == '"' : isBlank(*p);
    if (!ends) continue;
    *p = '\0';
    inToken = false;
    // Tested only when a token closes, so the last one allowed is still terminated and count never
    // exceeds max.
    if (count >= max) return;
  }
}
