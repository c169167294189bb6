#pragma once

#include <cstdio>
#include <string>

// Both threads print to standard output without a lock of their own; writing each
// line with one stdio call keeps a line whole (stdio locks the stream per call).
inline void printLine(const std::string& text) { std::fputs((text + "\n").c_str(), stdout); }
