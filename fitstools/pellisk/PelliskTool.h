#pragma once

#include <string>
#include <vector>

// Runs the program at path with argv[0] = path and the given arguments, without a
// shell, and waits for it. Returns the raw wait status, or -1 when no child could be
// started (the reason is printed).
int runFgWrite(const std::string& path, const std::vector<std::string>& args);
