/*
 * Tries the credentials file for the named database, then for the server alone, and hands over a
 * login only on success; the local password buffer is wiped on either outcome.
 */
#include "DravelLogin.h"

#include <cstring>
#include <iostream>

#include "dbrc_read.h"

void dravelLookUpLogin(t_expression& ruser, t_expression& rpw) {
  char user[256] = {0};
  char pw[256] = {0};
  char msg[1024] = {0};
  int rc = dbrc_read("ZEBSRV", "observations", user, pw, msg);
  // A refused file would be refused again: no second look.
  if (rc != 0 && rc != 2) {
    std::memset(user, 0, sizeof user);
    std::memset(pw, 0, sizeof pw);
    msg[0] = '\0';
    rc = dbrc_read("ZEBSRV", "", user, pw, msg);
  }
  if (rc == 0) {
    ruser = user;
    rpw = pw;
  } else if (rc == 2) {
    std::cerr << msg << std::endl;
  }
  std::memset(pw, 0, sizeof pw);
}
