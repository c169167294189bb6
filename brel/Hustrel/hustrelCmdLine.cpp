// Hustrel's command line.
#include <cstdio>
#include <cstring>

#include "gelderStr.h"
#include "hustrel.h"
#include "toolGlobals.h"

namespace {

struct Seen {
  bool i = false, n = false, keep = false, rollback = false, v = false, version = false,
       help = false;
};

bool flag(bool* was, bool* field = nullptr) {
  if (*was) return false;
  *was = true;
  if (field) *field = true;
  return true;
}

// One word (and its value); false for a usage error.
bool takeWord(int argc, char** argv, int* index, Seen* seen) {
  const char* word = argv[*index];
  auto value = [&]() -> const char* { return *index + 1 < argc ? argv[++*index] : nullptr; };
  if (strcmp(word, "-i") == 0) {
    if (!flag(&seen->i)) return false;
    const char* text = value();
    return text && str2int(text, &globals.gMediaId) == 0;
  }
  if (strcmp(word, "-n") == 0) {
    if (!flag(&seen->n)) return false;
    const char* text = value();
    if (!text || strlen(text) >= sizeof globals.gMediaUnitName) return false;
    snprintf(globals.gMediaUnitName, sizeof globals.gMediaUnitName, "%s", text);
    return true;
  }
  if (strcmp(word, "-keep") == 0) return flag(&seen->keep, &globals.gKeep);
  if (strcmp(word, "-rollback") == 0) return flag(&seen->rollback, &globals.gRollback);
  if (strcmp(word, "-v") == 0) return flag(&seen->v, &globals.gVerbose);
  if (strcmp(word, "-V") == 0) return flag(&seen->version, &globals.gVersion);
  if (strcmp(word, "-help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "-?") == 0) {
    return flag(&seen->help);
  }
  return false;
}

int quit(const Seen& seen) {
  msg_clear(msg);
  if (seen.version) {
    formatMessage(1, MC_LONG_VERSION);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  if (seen.help) {
    formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  return toolDescription.tdQuitStatus;
}

int usageError() {
  msg_clear(msg);
  formatMessage(-16);
  formatMessage(2);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -16;
}

}  // namespace

int parseCmdLine(int argc, char** argv) {
  Seen seen;
  if (argc < 2) return usageError();
  for (int i = 1; i < argc; ++i) {
    if (!takeWord(argc, argv, &i, &seen)) {
      // -V and help act when they come before the faulty word.
      if (seen.version || seen.help) return quit(seen);
      return usageError();
    }
  }
  if (seen.version || seen.help) return quit(seen);
  if (!seen.i || !seen.n) return usageError();
  return 0;
}
