// Quoting of paths for /bin/sh.
#pragma once

#include <string>

// The text as one single-quoted shell word, whatever characters it holds.
std::string vemsShellQuote(const std::string& text);
