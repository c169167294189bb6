// Path helpers of libmerrow.
#pragma once

#include <cstddef>

// The part of path after its last "/" (the whole path when it has none); points into
// path. A null path gives "".
const char* fileBasename(const char* path);

// Writes the absolute form of path into buf (size bytes): an absolute path as it is,
// "." as the current directory, anything else the current directory, "/" and the path
// with its leading "./" removed. newText is set to 1 when buf holds a text different
// from path, 0 otherwise. Returns 0, or non-zero (reported through error()) when path
// is null or empty, the current directory is unknown, or the result does not fit.
int fileAbsPath(const char* path, char* buf, size_t size, int& newText);
