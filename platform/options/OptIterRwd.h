// A word source that can start over.
#pragma once

#include "OptIter.h"

class OptIterRwd : public OptIter {
 public:
  virtual void rewind() = 0;
};
