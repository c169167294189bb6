/*
 * Adds printf-style errors to the object's stack and keeps the highest severity met since the
 * stack was last closed or cleared. Both adders take the same path: set the failure status, hand
 * the argument list on, stamp the newest record, then raise the severity.
 */
#include "utilERROR.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "vrmTime.h"

namespace {

// Location of the records this unit adds.
const char* const LOCATION = "utilERROR";
constexpr int ERR_ADD_LINE = 104;
constexpr int ERR_SYS_ADD_LINE = 124;

}  // namespace

utilSTAT utilERROR::ErrAdd(const char* moduleId, const char* errorMnemonic, int severity, ...) {
  ErrStatus(vrmFAILURE);
  va_list args;
  va_start(args, severity);
  vrmCOMPL_STAT status =
      errAdd_v(ErrStack(), moduleId, errorMnemonic, LOCATION, ERR_ADD_LINE, nullptr, args);
  va_end(args);
  // Its result is dropped: the caller learns whether the error was added, not whether it was
  // stamped.
  SetTimeStamp_();
  Severity(static_cast<utilERR_SEVERITY>(severity));
  return utilStat(status);
}

utilSTAT utilERROR::ErrSysAdd(const char* moduleId, const char* errorMnemonic, int severity, ...) {
  const int errnum = errno;  // before anything else can change it
  ErrStatus(vrmFAILURE);
  va_list args;
  va_start(args, severity);
  // The calls above may have changed errno, and the system's text must be that of the failed call.
  errno = errnum;
  vrmCOMPL_STAT status =
      errSysAdd_v(ErrStack(), moduleId, errorMnemonic, LOCATION, ERR_SYS_ADD_LINE, "UNIX", args);
  va_end(args);
  SetTimeStamp_();
  Severity(static_cast<utilERR_SEVERITY>(severity));
  return utilStat(status);
}

void utilERROR::Severity(utilERR_SEVERITY severity) {
  // A warning after a severe error leaves utilERR_SEVERE in place.
  if (severity > severity_) severity_ = severity;
}

utilSTAT utilERROR::CloseStack() {
  // A failed close leaves the severity as it was.
  if (ErrStackClose() != vrmSUCCESS) return FAILURE;
  severity_ = utilERR_NO_ERROR;
  return SUCCESS;
}

utilSTAT utilERROR::ClearStack() {
  if (ErrStackReset() != vrmSUCCESS) return FAILURE;
  severity_ = utilERR_NO_ERROR;
  return SUCCESS;
}

int utilERROR::NoOfErrors() const { return stdErr.NoOfErrors(); }

const vrmERROR_RECORD* utilERROR::GetError(int errorNo) const { return stdErr.Record(errorNo); }

utilSTAT utilERROR::SetTimeStamp_() {
  char now[vrmTEXT_SIZE];
  if (vrmGenDayTimPrec(now, sizeof now, 4, ErrStack()) != vrmSUCCESS) return FAILURE;
  vrmERROR_RECORD* newest = stdErr.Newest();
  // An empty stack has nothing to stamp and still counts as success.
  if (newest != nullptr)
    std::snprintf(newest->timeStamp, sizeof newest->timeStamp, "%.*s",
                  static_cast<int>(sizeof newest->timeStamp - 1), now);
  return SUCCESS;
}
