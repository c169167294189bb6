// The archive-server client's command line. The option table is public so that the
// manual pages can be checked against it.
#pragma once

#include <getopt.h>
#include <string>

// Long-only options have values past the character range.
enum { KESMO_OPT_HELP = 1000, KESMO_OPT_MAN_DAEMON = 1001 };

extern const char* const kesmoClientShortOptions;
// Ends with an all-null entry, as getopt_long needs.
extern const struct option kesmoClientLongOptions[];

struct KesmoClientRequest {
  enum Action {
    NONE,
    RETRIEVE,
    ARCHIVE,
    RESTORE,
    STATUS,
    LICENCE,
    SHORT_PAGE,
    LONG_PAGE,
    DAEMON_PAGE
  };
  Action action = NONE;
  std::string subject;  // file id (retrieve) or local path (archive, restore)
  std::string fileId;
  int version = 0;
  std::string output = ".";
  std::string servers;
  float timeout = 30;
  std::string mimeType = "application/octet-stream";
  bool noVersioning = false;
};

// Fills request from the command line; false with a message in error.
bool parseKesmoClientOptions(int argc, char** argv, KesmoClientRequest& request,
                             std::string& error);
