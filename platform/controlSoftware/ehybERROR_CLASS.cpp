/*
 * Clears or reads the object's own error stack; the kept status returns to vrmSUCCESS only when
 * the stack call succeeds, and otherwise stays.
 */
#include "ehybERROR_CLASS.h"

vrmCOMPL_STAT ehybERROR_CLASS::ErrStackClose() {
  vrmCOMPL_STAT status = errCloseStack(&errStack_);
  if (status == vrmSUCCESS) errStatus_ = vrmSUCCESS;
  return status;
}

vrmCOMPL_STAT ehybERROR_CLASS::ErrStackReset() {
  vrmCOMPL_STAT status = errResetStack(&errStack_);
  if (status == vrmSUCCESS) errStatus_ = vrmSUCCESS;
  return status;
}

const char* ehybERROR_CLASS::ErrText() const {
  const vrmERROR_RECORD* newest = errStack_.Newest();
  return newest ? newest->text : "";
}
