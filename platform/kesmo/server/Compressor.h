#pragma once

#include <string>

// Compresses content in the ".Z" format with the system's compress program, run
// directly with a temporary file in dir. False with a reason when it fails.
bool compressContent(const std::string& dir, const std::string& content, std::string& compressed,
                     std::string& reason);
