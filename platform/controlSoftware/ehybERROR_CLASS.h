// Base class of the control-software classes that report through an error stack of
// their own and keep the completion status of their last operation.
#pragma once

#include "vrmERROR.h"
#include "vrmTypes.h"

class ehybERROR_CLASS {
 public:
  vrmERROR* ErrStack() { return &errStack_; }
  const vrmERROR* ErrStack() const { return &errStack_; }
  vrmCOMPL_STAT ErrStatus() const { return errStatus_; }
  void ErrStatus(vrmCOMPL_STAT status) { errStatus_ = status; }
  // Closes the stack (errCloseStack); the status becomes vrmSUCCESS.
  vrmCOMPL_STAT ErrStackClose();
  // Discards the stack (errResetStack); the status becomes vrmSUCCESS.
  vrmCOMPL_STAT ErrStackReset();
  // Text of the newest error on the stack, "" when there is none.
  const char* ErrText() const;

 protected:
  ehybERROR_CLASS() = default;
  // Not virtual: the class is a base that nobody deletes through.
  ~ehybERROR_CLASS() = default;

 private:
  vrmERROR errStack_;
  vrmCOMPL_STAT errStatus_ = vrmSUCCESS;
};
