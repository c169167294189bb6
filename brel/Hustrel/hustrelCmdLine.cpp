// Hustrel's command line.
#include <cstring>

#include "hustrel.h"
#include "toolGlobals.h"

int parseCmdLine(int argc, char** argv) {
  UNIT_WORDS unit;
  bool keep = false, rollback = false;
  // Tries the two options first and leaves other words to the unit, so a unit cannot be named
  // "-keep" or "-rollback". unit and the two flags are captured by reference and keep their state
  // from word to word.
  auto takeWord = [&](int count, char** words, int* index) {
    const char* word = words[*index];
    if (strcmp(word, "-keep") == 0) return takeOnce(&keep, &globals.gKeep);
    if (strcmp(word, "-rollback") == 0) return takeOnce(&rollback, &globals.gRollback);
    return unit.take(count, words, index, globals.gMediaUnitName, sizeof globals.gMediaUnitName);
  };
  return parseToolCmdLine(
      argc, argv, takeWord, [&] { return unit.complete(); }, MC_LONG_VERSION, -16, true);
}
