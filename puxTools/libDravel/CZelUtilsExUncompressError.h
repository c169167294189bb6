// A stored header or a retrieved frame could not be decompressed.
#pragma once

#include "CZelUtilsExRuntimeError.h"

class CZelUtilsExUncompressError : public CZelUtilsExRuntimeError {
 public:
  ~CZelUtilsExUncompressError() override;
};
