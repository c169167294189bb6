/*
 * Starts a run with checksum, statistics, history and comment on, the other switches off, the
 * target names empty and one repeat.
 */
#include "ftuCONDITIONS.h"

#include <cstdio>

ftuCONDITIONS::ftuCONDITIONS()
    : force_(0),
      testFiles_(0),
      checksum_(1),
      statistics_(1),
      history_(1),
      comment_(1),
      version_(),
      versionDate_(),
      skipFileOnError_(0),
      tolerant_(0),
      overwrite_(0),
      targetDir_(),
      targetFile_(),
      repeat_(1) {
  std::snprintf(version_, sizeof version_, "%s", "2_5_2");
  std::snprintf(versionDate_, sizeof versionDate_, "%s", "2005-11-14");
}
