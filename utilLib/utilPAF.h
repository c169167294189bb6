// Reader of parameter files (PAF) in the short FITS form.
#pragma once

#include "ovrmSHORT_FITS.h"
#include "utilTypes.h"

class utilPAF : public ovrmSHORT_FITS {
 public:
  utilPAF();
  ~utilPAF() override = default;

  // Loads the file: the name resolved (vrmResolvePath) when that gives an absolute
  // path; otherwise "$PWD/" and the name resolved when a file exists there, else the
  // name as given. FAILURE when a resolution fails or does not fit, or the file does
  // not load; the reason is on the error stack.
  utilSTAT Load(const char* fileName);

  // Moves to the next keyword. Past the last keyword it stays there and still answers
  // SUCCESS; FAILURE only when moving fails within the file's keywords.
  utilSTAT NextKey();
  utilSTAT ResetKeyPtr();
  // NextKey calls since construction or the last ResetKeyPtr.
  int TimesNextKeyCalled() const { return timesNextKeyCalled_; }

 private:
  int timesNextKeyCalled_;
};
