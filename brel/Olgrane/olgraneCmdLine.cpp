// Olgrane's command line.
#include <cstring>
#include <string>

#include "olgrane.h"
#include "toolGlobals.h"

namespace {

// The -f name must stay inside the request's stage: no absolute path and no ".."
// component, which would register files of other requests or of the whole host.
bool staysInStage(const char* name) {
  if (name[0] == '\0' || name[0] == '/') return false;
  std::string path(name);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

int parseCmdLine(int argc, char** argv) {
  bool i = false, f = false, full = false, rollback = false, lower = false, upper = false;
  auto takeWord = [&](int count, char** words, int* index) {
    const char* word = words[*index];
    if (word[0] != '-') return false;
    if (strcmp(word, "-i") == 0) return takeMediaId(count, words, index, &i);
    if (strcmp(word, "-f") == 0) {
      if (!takeOnce(&f)) return false;
      const char* text = takeValue(count, words, index);
      return text && staysInStage(text) &&
             copyValue(text, globals.gFileName, sizeof globals.gFileName);
    }
    if (strcmp(word, "-full") == 0) return takeOnce(&full, &globals.gFull);
    if (strcmp(word, "-rollback") == 0) return takeOnce(&rollback, &globals.gRollback);
    // The two cases exclude each other: the second of them is the error.
    if (strcmp(word, "-lower_id") == 0) return !upper && takeOnce(&lower, &globals.gLower);
    if (strcmp(word, "-upper_id") == 0) return !lower && takeOnce(&upper, &globals.gUpper);
    return false;
  };
  // The pending start message stays: it is printed before the version or the usage.
  return parseToolCmdLine(
      argc, argv, takeWord, [&] { return i; }, MI_LONG_VERSION, -16, false);
}
