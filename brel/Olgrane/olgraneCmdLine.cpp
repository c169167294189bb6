// Olgrane's command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "gelderStr.h"
#include "olgrane.h"
#include "toolGlobals.h"

namespace {

// The -f name must stay inside the request's stage: no absolute path and no ".."
// component, which would register files of other requests or of the whole host.
bool staysInStage(const char* name) {
  if (name[0] == '\0' || name[0] == '/') return false;
  std::string path(name);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

struct Seen {
  bool i = false, f = false, full = false, rollback = false, lower = false, upper = false,
       v = false, version = false, help = false;
};

// One word (and its value); false for a usage error.
bool takeWord(int argc, char** argv, int* index, Seen* seen) {
  const char* word = argv[*index];
  auto flag = [&](bool* was) {
    if (*was) return false;
    *was = true;
    return true;
  };
  auto value = [&]() -> const char* { return *index + 1 < argc ? argv[++*index] : nullptr; };
  if (word[0] != '-') return false;
  if (strcmp(word, "-i") == 0) {
    if (!flag(&seen->i)) return false;
    const char* text = value();
    return text && str2int(text, &globals.gMediaId) == 0;
  }
  if (strcmp(word, "-f") == 0) {
    if (!flag(&seen->f)) return false;
    const char* text = value();
    if (!text || strlen(text) >= sizeof globals.gFileName || !staysInStage(text)) return false;
    snprintf(globals.gFileName, sizeof globals.gFileName, "%s", text);
    return true;
  }
  if (strcmp(word, "-full") == 0) return flag(&seen->full) && (globals.gFull = true);
  if (strcmp(word, "-rollback") == 0) return flag(&seen->rollback) && (globals.gRollback = true);
  // The two cases exclude each other: the second of them is the error.
  if (strcmp(word, "-lower_id") == 0) {
    return !seen->upper && flag(&seen->lower) && (globals.gLower = true);
  }
  if (strcmp(word, "-upper_id") == 0) {
    return !seen->lower && flag(&seen->upper) && (globals.gUpper = true);
  }
  if (strcmp(word, "-v") == 0) return flag(&seen->v) && (globals.gVerbose = true);
  if (strcmp(word, "-V") == 0) return flag(&seen->version) && (globals.gVersion = true);
  if (strcmp(word, "-help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "-?") == 0) {
    return flag(&seen->help);
  }
  return false;
}

int quit(const Seen& seen) {
  if (seen.version) {
    formatMessage(1, MI_LONG_VERSION);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  if (seen.help) {
    formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  return toolDescription.tdQuitStatus;
}

int usageError() {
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
  if (!seen.i) return usageError();
  return 0;
}
