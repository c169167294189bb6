// A file of the data client could not be read, written or removed.
#pragma once

#include "CZelUtilsExRuntimeError.h"

class CZelUtilsExFileError : public CZelUtilsExRuntimeError {
 public:
  ~CZelUtilsExFileError() override;
};
