// Tesbrin's command line.
#include <cstdio>
#include <cstring>

#include "gelderStr.h"
#include "stageTree.h"
#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

struct Seen {
  bool i = false, n = false, d = false, rollback = false, v = false, version = false, help = false;
};

bool flag(bool* was, bool* field = nullptr) {
  if (*was) return false;
  *was = true;
  if (field) *field = true;
  return true;
}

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
  if (strcmp(word, "-d") == 0) {
    if (!flag(&seen->d)) return false;
    const char* text = value();
    // The name is used below both stages: one plain path component only.
    if (!text || !isStageComponent(text) || strlen(text) >= sizeof(AM_MSTAGE{}.amsDirectory)) {
      return false;
    }
    snprintf(globals.gMDSDirectory, sizeof globals.gMDSDirectory, "%s", text);
    return true;
  }
  if (strcmp(word, "-rollback") == 0) {
    seen->rollback = true;
    globals.gRollback = true;
    return true;
  }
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
    formatMessage(1, MP_LONG_VERSION);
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
  formatMessage(-26);
  formatMessage(2);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -26;
}

}  // namespace

int parseCmdLine(int argc, char** argv) {
  Seen seen;
  if (argc < 2) return usageError();
  for (int i = 1; i < argc; ++i) {
    if (!takeWord(argc, argv, &i, &seen)) {
      if (seen.version || seen.help) return quit(seen);
      return usageError();
    }
  }
  if (seen.version || seen.help) return quit(seen);
  if (!seen.i || !seen.n || seen.d == seen.rollback) return usageError();
  return 0;
}
