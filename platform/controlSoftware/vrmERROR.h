// The control-software library's error stack.
//
// An error stack collects error records, oldest first. Every error added to a stack
// is also added to the process-wide standard stack stdErr, which thereby shows all
// pending errors of the process; resetting or closing a stack takes its records out
// of stdErr as well (resetting stdErr itself empties it; the records of a stack that
// goes away unreset stay until then). A stack keeps at most
// vrmERR_MAX_RECORDS records, dropping the oldest.
//
// The error system serves one thread: stacks, stdErr and the record pointers handed
// out are not locked.
#pragma once

#include <cstdarg>
#include <deque>

#include "vrmTypes.h"

constexpr int vrmERR_MAX_RECORDS = 512;

struct vrmERROR_RECORD {
  char moduleId[32];        // module that added the error
  char location[128];       // source location text, "unit:line"
  char errorSource[16];     // "UNIX" for system errors, else empty
  char timeStamp[64];       // set by those that stamp their records, else empty
  char text[vrmTEXT_SIZE];  // the error text
  const void* origin;       // the stack the error was added to
};

class vrmERROR {
 public:
  int NoOfErrors() const { return static_cast<int>(records_.size()); }
  bool IsEmpty() const { return records_.empty(); }
  // Record number index from the oldest (0); null outside the stack.
  const vrmERROR_RECORD* Record(int index) const;
  vrmERROR_RECORD* Record(int index);
  // The newest record, null when the stack is empty.
  vrmERROR_RECORD* Newest();
  const vrmERROR_RECORD* Newest() const;
  void Push(const vrmERROR_RECORD& record);
  void Clear() { records_.clear(); }
  // Removes the records that were added to the stack origin.
  void RemoveFrom(const void* origin);

 private:
  std::deque<vrmERROR_RECORD> records_;
};

// The process-wide standard error stack.
extern vrmERROR stdErr;

// Adds an error to error: errorFormat (the error mnemonic's text) is a printf format
// for the arguments. location names the unit and line is its line; errorSource may be
// null. vrmSUCCESS, or vrmFAILURE for a null stack or format.
vrmCOMPL_STAT errAdd_v(vrmERROR* error, const char* moduleId, const char* errorFormat,
                       const char* location, int line, const char* errorSource, va_list args);
// The same for a failed system call: the text gets ": " and the system's text of the
// current errno appended, and the source is "UNIX" unless another is given.
vrmCOMPL_STAT errSysAdd_v(vrmERROR* error, const char* moduleId, const char* errorFormat,
                          const char* location, int line, const char* errorSource, va_list args);
// Convenience form for the library's own routines.
vrmCOMPL_STAT errAdd(vrmERROR* error, const char* moduleId, const char* location,
                     const char* errorFormat, ...) __attribute__((format(printf, 4, 5)));

// Discards the records of error, and those it put on stdErr.
vrmCOMPL_STAT errResetStack(vrmERROR* error);
// 1 when a record of error was added with the error name errorName, that is when its
// text begins with the name and a colon (errors are added with a format such as
// "vrmERR_LOCATE_FILE_GEN: %s"); 0 otherwise and for null arguments.
int errErrInStack(const vrmERROR* error, const char* errorName);
// Writes the records of error to standard error, oldest first, one line each
// ("ERROR <module> <location>: <text>"), then resets it. vrmFAILURE for a null stack.
vrmCOMPL_STAT errCloseStack(vrmERROR* error);
