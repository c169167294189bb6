// An environment variable a use case requires is not set; its message reads
// " - The environment variable <name> shall be set -".
#pragma once

#include "CZelUtilsExRuntimeError.h"

class CZelUtilsExEnvVarUndefined : public CZelUtilsExRuntimeError {
 public:
  ~CZelUtilsExEnvVarUndefined() override;
};
