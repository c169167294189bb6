#pragma once

#include <string>

// True when a stored file name may be written from here: not absolute and without
// a ".." component, so a FITS file from outside cannot choose where it writes.
bool isSafeStoredName(const std::string& name);

// Creates or truncates name for writing without following a symbolic link at that
// name. Returns the descriptor, or -1.
int createOutputFile(const std::string& name);
