// Recording doubles of the astronomy library's outside operations: the
// character scanners and class table, the error handler, the trace monitor
// and the integer picture editor.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace libraryDoubles {

// Texts handed to the error handler, oldest first.
std::vector<std::string> &reports();
// Calls of the integer picture editor: (picture piece, value).
std::vector<std::pair<std::string, long>> &picCalls();
void reset();

}  // namespace libraryDoubles
