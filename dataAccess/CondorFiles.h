#pragma once

#include <string>
#include <vector>

// Helpers shared by the Condor job and DAG files.
namespace CondorFiles {

// The absolute form of a name, against the given directory; "" when the name is
// empty or holds a NUL byte.
std::string absolute(const std::string& name, const std::string& base);
std::string directoryOf(const std::string& path);
std::string lastComponent(const std::string& path);
bool exists(const std::string& path);
// True when a value holds a line end or another control character, which would add
// lines to a submit or DAG file.
bool hasControlCharacter(const std::string& value);
// Runs command with path as its one argument, logging it; the wait status, or -1.
int runSubmit(const std::string& command, const std::string& path);

}  // namespace CondorFiles
