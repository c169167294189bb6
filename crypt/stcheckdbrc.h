#pragma once

#include <string>

// The credentials file holds passwords under a key that every binary carries, so a
// reader must trust it only when it belongs to the process's real user and grants
// nothing to group or others. Call before reading the file:
//   0   the file may be read;
//   1   there is no such file (message says so; what that means is the reader's call);
//  -1   it must not be read: wrong owner or mode, or it cannot be examined; message
//       names the file and the fix, ready for an ERROR log line.
int stcheckdbrc(const std::string& path, std::string& message);
