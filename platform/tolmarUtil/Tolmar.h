#pragma once

#include <string>
#include <vector>

namespace Tolmar {

// Pauses the calling thread; fractions of a second are honoured, 0 or less returns
// at once. A signal that interrupts the pause does not shorten it.
void sleep(float seconds);

// Appends to out, in order, the non-empty pieces of text between occurrences of the
// whole separator (the separator itself is dropped). Empty pieces (separator at the
// start or end, two separators in a row) are not appended, so runs of blanks act as
// one separator and a trailing line end adds no empty line. An empty separator
// appends the whole text (when not empty). Returns the number of pieces appended.
int split(const std::string& text, std::string separator, std::vector<std::string>& out);

// Sets *first to the size and *available to the space available to unprivileged
// users, both in megabytes (2^20 bytes), of the file system holding path. Either
// pointer may be null. Returns 0, or -1 when the file system cannot be queried
// (outputs unchanged).
int getFilesystemInfo(const char* path, float* first, float* available);

}  // namespace Tolmar
