// Dunvale's command line: options, then the package path.
#include <cstring>

#include "dunvale.h"
#include "gelderMsg.h"
#include "gelderStr.h"

namespace {

// Turns the argument list into the fields of globals. main calls init_globals first, so that
// parse_cmd_line starts from the defaults, and the parse ends at the package path. Refusals are
// printed while no log is open yet, so they reach the terminal, and they return -10.
int usage() {
  msg_clear(pq_msg);
  pq_format_message(-10);
  pq_print_message(0);
  return -10;
}

}  // namespace

void init_globals() { globals = GLOBALS(); }

int parse_cmd_line(int argc, char** argv) {
  // Five arguments are enough for "-v -full -i 42 /data/PKG"; a sixth is refused before any option
  // is read.
  if (argc < 2 || argc - 1 > 5) return usage();
  bool seenId = false;
  bool seenPath = false;
  for (int i = 1; i < argc && !seenPath; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "-i") == 0) {
      if (seenId || i + 1 >= argc || str2int(argv[i + 1], &globals.g_media_id) != 0) {
        return usage();
      }
      seenId = true;
      ++i;
    } else if (strcmp(arg, "-full") == 0) {
      globals.g_full = true;
    } else if (strcmp(arg, "-U") == 0) {
      globals.g_unqueue = true;
    } else if (strcmp(arg, "-v") == 0) {
      globals.g_verbose = true;
    } else if (strcmp(arg, "-V") == 0) {
      globals.g_version = true;
    } else if (arg[0] == '-') {
      return usage();
    } else if (arg[0] != '/') {
      msg_clear(pq_msg);
      pq_format_message(-8, arg);
      pq_print_message(0);
      return -10;
    } else {
      size_t length = strlen(arg);
      if (length >= sizeof globals.g_pkgpath) return usage();
      memcpy(globals.g_pkgpath, arg, length + 1);
      // run takes the name after the last slash, so "/data/PKG/" has to become "/data/PKG". A lone
      // "/" is kept.
      if (length > 1 && globals.g_pkgpath[length - 1] == '/') globals.g_pkgpath[length - 1] = '\0';
      seenPath = true;
    }
  }
  // A package path needs its -i, with -V too: -V acts alone or with a whole line.
  if (seenPath && !seenId) return usage();
  if (globals.g_version) return 1;
  if (!seenPath) return usage();
  return 0;
}
