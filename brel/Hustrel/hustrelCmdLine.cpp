// Hustrel's command line.
#include <cstring>

#include "hustrel.h"
#include "toolGlobals.h"

int parseCmdLine(int argc, char** argv) {
  bool i = false, n = false, keep = false, rollback = false;
  auto takeWord = [&](int count, char** words, int* index) {
    const char* word = words[*index];
    if (strcmp(word, "-i") == 0) return takeMediaId(count, words, index, &i);
    if (strcmp(word, "-n") == 0) {
      return takeText(count, words, index, &n, globals.gMediaUnitName,
                      sizeof globals.gMediaUnitName);
    }
    if (strcmp(word, "-keep") == 0) return takeOnce(&keep, &globals.gKeep);
    if (strcmp(word, "-rollback") == 0) return takeOnce(&rollback, &globals.gRollback);
    return false;
  };
  return parseToolCmdLine(
      argc, argv, takeWord, [&] { return i && n; }, MC_LONG_VERSION, -16, true);
}
