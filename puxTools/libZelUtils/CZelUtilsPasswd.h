// Finds the login of a server and database in a credentials file in the user's home
// directory and deciphers its password field. Stateless; logs and prints nothing.
#pragma once

#include <cstdio>
#include <string>

class CZelUtilsPasswd {
 public:
  ~CZelUtilsPasswd() {}

  // 0 with user and password set when a line of server (and of database, unless it is
  // empty) was found and deciphered; 1 otherwise: file missing, unreadable, not the
  // real user's or open to group or others, no such line (user and password empty),
  // or a password field that does not decipher (user set, password empty).
  int dbrc_read(const std::string& server, const std::string& database, std::string& user,
                std::string& password, std::string fileName);

 private:
  // Working buffers of one call: 1023 characters a line, 20 tokens, 255-character
  // user and password fields.
  static const int LINE_SIZE = 1024;
  static const int MAX_TOKENS = 20;
  static const int FIELD_SIZE = 256;

  // 0 with the line's user and password field copied, 1 at end of file.
  int read_info(FILE* file, const std::string& server, const std::string& database, char* user,
                char* passwordField) const;
  // Splits buffer in place at white space; a double quote opens a token that only a
  // double quote closes.
  void strtokens(char* buffer, int max, char** tokens, int& count) const;
};
