// A directory of the data client could not be created.
#pragma once

#include "CZelUtilsExFileError.h"

class CZelUtilsExNoDirCreation : public CZelUtilsExFileError {
 public:
  ~CZelUtilsExNoDirCreation() override;
};
