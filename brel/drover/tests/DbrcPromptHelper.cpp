// Asks for a login the way a tool does when the credentials file has none, and
// prints what it got, so that a test can drive the prompt through a terminal.
#include <cstdio>
#include <cstdlib>

#include "dbMessage.h"
#include "dbrc.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char* user = nullptr;
  char* password = nullptr;
  int rc = dbrc_get(argv[1], argv[2], 0, &user, &password);
  printf("result=%d user=%s password=%s msg=%s\n", rc, user ? user : "", password ? password : "",
         db_msg);
  free(user);
  free(password);
  return rc == 0 ? 0 : 1;
}
