// The options of a translation run, set by the driver and read by the executor and
// the file generator.
#pragma once

#include "ftuBASE.h"

class ftuCONDITIONS : public ftuBASE {
 public:
  ftuCONDITIONS();
  ~ftuCONDITIONS() = default;
  ftuCONDITIONS(const ftuCONDITIONS&) = delete;
  ftuCONDITIONS& operator=(const ftuCONDITIONS&) = delete;

  utilLOGICAL force_;  // skip the already-translated check
  utilLOGICAL testFiles_;
  utilLOGICAL checksum_;  // the generator writes fresh CHECKSUM and DATASUM
  utilLOGICAL statistics_;
  utilLOGICAL history_;  // a HISTORY card for each change
  utilLOGICAL comment_;
  char version_[vrmTEXT_SIZE];  // written into HISTORY cards and the translation mark
  char versionDate_[vrmTEXT_SIZE];
  utilLOGICAL skipFileOnError_;
  utilLOGICAL tolerant_;   // failing actions become logged warnings
  utilLOGICAL overwrite_;  // the generator may replace an existing file
  char targetDir_[vrmTEXT_SIZE];
  char targetFile_[vrmTEXT_SIZE];
  int repeat_;
};
