/*
 * Walks an argument vector by index, stopping at argc, where curr gives null.
 */
#include "OptArgvIter.h"

OptArgvIter::OptArgvIter(int argc, const char* const* argv) : _ac(argc), _av(argv) {}

const char* OptArgvIter::curr() { return _ndx < _ac ? _av[_ndx] : nullptr; }

void OptArgvIter::next() {
  if (_ndx < _ac) ++_ndx;
}

void OptArgvIter::rewind() { _ndx = 0; }
