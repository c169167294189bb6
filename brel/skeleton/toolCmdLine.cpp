/*
 * Walks a command line word by word, handling the common words here and handing the rest to the
 * tool's callback, which moves the shared index over any value it consumes. The helpers answer
 * false for a repeated word or a missing or unfit value, and parseToolCmdLine turns that into a
 * message and a status.
 */
#include "toolCmdLine.h"

#include <cstdio>
#include <cstring>

#include "gelderStr.h"
#include "toolGlobals.h"

bool takeOnce(bool* seen, bool* field) {
  if (*seen) return false;
  *seen = true;
  if (field) *field = true;
  return true;
}

const char* takeValue(int argc, char** argv, int* index) {
  return *index + 1 < argc ? argv[++*index] : nullptr;
}

bool copyValue(const char* text, char* dest, size_t size) {
  // The terminator needs a byte as well: a size of 4 takes "abc" but refuses "abcd".
  if (!text || strlen(text) >= size) return false;
  snprintf(dest, size, "%s", text);
  return true;
}

bool takeText(int argc, char** argv, int* index, bool* seen, char* dest, size_t size) {
  // A repeated word stops at takeOnce, before its value is consumed or dest is touched.
  return takeOnce(seen) && copyValue(takeValue(argc, argv, index), dest, size);
}

bool takeMediaId(int argc, char** argv, int* index, bool* seen) {
  if (!takeOnce(seen)) return false;
  const char* text = takeValue(argc, argv, index);
  return text && str2int(text, &globals.gMediaId) == 0;
}

bool UNIT_WORDS::take(int argc, char** argv, int* index, char* unitName, size_t size) {
  const char* word = argv[*index];
  if (strcmp(word, "-i") == 0) return takeMediaId(argc, argv, index, &id);
  if (strcmp(word, "-n") == 0) return takeText(argc, argv, index, &unit, unitName, size);
  return false;
}

bool isCommonWord(const char* word) {
  return strcmp(word, "-v") == 0 || strcmp(word, "-V") == 0 || strcmp(word, "-help") == 0 ||
         strcmp(word, "-h") == 0 || strcmp(word, "-?") == 0;
}

bool takeCommonWord(const char* word, bool* help) {
  // The flag is its own "seen" mark, so it must be false when parsing starts.
  if (strcmp(word, "-v") == 0) return takeOnce(&globals.gVerbose);
  if (strcmp(word, "-V") == 0) return takeOnce(&globals.gVersion);
  return takeOnce(help);
}

int parseToolCmdLine(int argc, char** argv, const TakeToolWord& takeWord,
                     const std::function<bool()>& complete, const char* longVersion,
                     int usageStatus, bool clearPending) {
  bool help = false;
  auto quit = [&]() {
    if (clearPending) msg_clear(msg);
    if (globals.gVersion) {
      formatMessage(1, longVersion);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
    }
    if (help) {
      formatMessage(2);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
    }
    return toolDescription.tdQuitStatus;
  };
  auto usageError = [&]() {
    if (clearPending) msg_clear(msg);
    formatMessage(usageStatus);
    formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return usageStatus;
  };
  if (argc < 2) return usageError();
  for (int i = 1; i < argc; ++i) {
    // Common words are tested first, so takeWord is not asked about them. For "-i 12 -n u" the
    // callback moves i from 1 to 2, and the loop goes on at 3.
    const bool taken =
        isCommonWord(argv[i]) ? takeCommonWord(argv[i], &help) : takeWord(argc, argv, &i);
    if (!taken) {
      // -V and help act when they come before the faulty word.
      if (globals.gVersion || help) return quit();
      return usageError();
    }
  }
  // Tested before complete(), so that -V or help works without the words the tool otherwise
  // requires.
  if (globals.gVersion || help) return quit();
  if (!complete()) return usageError();
  return 0;
}
