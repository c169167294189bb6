// The actions of a translation table row, and their names.
#pragma once

enum ftuACTION {
  ftuUNKNOWN = 0,
  ftuADD = 1,
  ftuCHANGE = 2,
  ftuRENAME = 3,
  ftuMOVE = 4,
  ftuCOPY = 5,
  ftuREMOVE = 6,
  ftuFILE_SPLIT = 7,
  ftuFILE_RENAME = 8,
  ftuFILE_PATH = 9,
  ftuHDR_DUMP = 10
};

// The constant name of an action ("FILE_PATH_STR" for ftuFILE_PATH); "UNKNOWN" for a
// value outside 0-10.
const char* ftuAction2Str(int action);
