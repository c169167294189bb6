// Error stack with a running highest severity: the base through which the FITS
// header translation units report.
#pragma once

#include "ehybERROR_CLASS.h"
#include "utilTypes.h"
#include "vrmERROR.h"

enum utilERR_SEVERITY {
  utilERR_NO_ERROR = 1,
  utilERR_WARNING = 2,
  utilERR_SEVERE = 3,
  utilERR_FATAL = 4
};

class utilERROR : public ehybERROR_CLASS {
 public:
  utilERROR() = default;
  ~utilERROR() = default;

  // Adds an error to the object's stack: errorMnemonic is the error's printf format
  // for the arguments. The completion status becomes failure, the newest record of
  // the standard stack gets the time stamp, and the severity rises to severity when
  // that is higher. Returns the result of adding the error. severity is a
  // utilERR_SEVERITY passed as int: va_start needs a last parameter that keeps its
  // type through the default promotions, which an enum does not.
  utilSTAT ErrAdd(const char* moduleId, const char* errorMnemonic, int severity, ...)
      __attribute__((format(printf, 3, 5)));
  // The same for a failed system call: the system's text of errno is appended and the
  // source is "UNIX".
  utilSTAT ErrSysAdd(const char* moduleId, const char* errorMnemonic, int severity, ...)
      __attribute__((format(printf, 3, 5)));

  utilERR_SEVERITY Severity() const { return severity_; }
  // Raises the severity to severity when that is higher; never lowers it.
  void Severity(utilERR_SEVERITY severity);

  // Closes / discards the stack; on success the severity is back to utilERR_NO_ERROR.
  utilSTAT CloseStack();
  utilSTAT ClearStack();

  // The errors on the process-wide standard stack, and record errorNo (from 0, the
  // oldest) of it, null outside the stack.
  int NoOfErrors() const;
  const vrmERROR_RECORD* GetError(int errorNo) const;

 private:
  utilSTAT SetTimeStamp_();

  utilERR_SEVERITY severity_ = utilERR_NO_ERROR;
};
