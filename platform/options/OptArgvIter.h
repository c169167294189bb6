// The words of an argument vector.
#pragma once

#include "OptIterRwd.h"

class OptArgvIter : public OptIterRwd {
 public:
  OptArgvIter(int argc, const char* const* argv);
  const char* curr() override;
  void next() override;
  void rewind() override;

 private:
  int _ndx = 0;
  int _ac;
  const char* const* _av;
};
