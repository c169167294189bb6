#include "utilSTRING.h"

#include <cstdlib>

#include "vrmString.h"

utilSTRING::~utilSTRING() {
  std::free(value_);
  value_ = nullptr;
}

char* utilSTRING::Val(const char* value) {
  char* copy = vrmStrDup(value);
  std::free(value_);
  value_ = copy;
  return value_;
}
