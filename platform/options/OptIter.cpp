/*
 * Returns the current word and advances, except at the end.
 */
#include "OptIter.h"

OptIter::~OptIter() = default;

const char* OptIter::operator()() {
  const char* word = curr();
  if (word) next();
  return word;
}
