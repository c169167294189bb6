// Whole-file reads and writes for tests; every failure throws std::runtime_error.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

std::string readFile(const std::string& path);
// Creates or truncates path; mode applies to a new file.
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
// Writes a file in one go under a temporary name and renames it into place, so a
// polling reader never sees it half written.
void writeFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);
// Names of the entries of a directory (without "." and ".."), sorted.
std::vector<std::string> entryNames(const std::string& dir);

}  // namespace testsupport
