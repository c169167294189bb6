// A source of command-line words, consumed one at a time.
#pragma once

class OptIter {
 public:
  virtual ~OptIter();
  // The current word, or null at the end.
  virtual const char* curr() = 0;
  virtual void next() = 0;
  // The current word, then moves on.
  const char* operator()();
};
