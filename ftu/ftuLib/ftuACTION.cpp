/*
 * Turns an action number into its name by using it as an index, so NAMES must keep the order of
 * the enum.
 */
#include "ftuACTION.h"

const char* ftuAction2Str(int action) {
  static const char* const NAMES[] = {"UNKNOWN",     "ADD",           "CHANGE",  "RENAME",
                                      "MOVE",        "COPY",          "REMOVE",  "FILE_SPLIT",
                                      "FILE_RENAME", "FILE_PATH_STR", "HDR_DUMP"};
  if (action < 0 || action >= static_cast<int>(sizeof NAMES / sizeof NAMES[0])) return "UNKNOWN";
  return NAMES[action];
}
