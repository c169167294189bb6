// Tesbrin's command line.
#include <cstring>

#include "stageTree.h"
#include "tesbrin.h"
#include "toolGlobals.h"

// Stores the unit name, the directory and the roll-back flag in the globals by giving
// parseToolCmdLine one callback that takes words and one that checks the whole. Exactly one of -d
// and -rollback must be given, since a roll-back reads its directory from the booking.
int parseCmdLine(int argc, char** argv) {
  UNIT_WORDS unit;
  bool d = false, rollback = false;
  auto takeWord = [&](int count, char** words, int* index) {
    const char* word = words[*index];
    if (strcmp(word, "-d") == 0) {
      if (!takeOnce(&d)) return false;
      const char* text = takeValue(count, words, index);
      // The name is used below both stages: one plain path component only.
      return text && isStageComponent(text) && strlen(text) < sizeof(AM_MSTAGE{}.amsDirectory) &&
             copyValue(text, globals.gMDSDirectory, sizeof globals.gMDSDirectory);
    }
    // -rollback may be repeated.
    if (strcmp(word, "-rollback") == 0) {
      rollback = true;
      globals.gRollback = true;
      return true;
    }
    // Words other than these two belong to the unit.
    return unit.take(count, words, index, globals.gMediaUnitName, sizeof globals.gMediaUnitName);
  };
  return parseToolCmdLine(
      argc, argv, takeWord, [&] { return unit.complete() && d != rollback; }, MP_LONG_VERSION, -26,
      true);
}
