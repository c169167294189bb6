/*
 * These routines work on plain zero-terminated texts and keep no state between calls. The split
 * and field readers check their input and the lengths before they write, so a failing call leaves
 * the caller's output and position as they were. Trimming edits the text in place, while
 * duplication allocates a new one that the caller owns.
 */
#include "vrmString.h"

#include <cstdlib>
#include <cstring>
#include <vector>

char* vrmStrDup(const char* string) {
  if (string == nullptr) return nullptr;
  size_t size = std::strlen(string) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, string, size);
  return copy;
}

char* vrmTrimString(char* string, const char* set) {
  if (string == nullptr || set == nullptr) return string;
  // The end is trimmed first. If every character is in set, length falls to 0, the second scan
  // stops at once and the text becomes empty.
  size_t length = std::strlen(string);
  while (length > 0 && std::strchr(set, string[length - 1]) != nullptr) --length;
  string[length] = '\0';
  size_t start = 0;
  while (start < length && std::strchr(set, string[start]) != nullptr) ++start;
  // The two areas overlap, so memcpy would not do; the added one moves the terminating zero along.
  if (start > 0) std::memmove(string, string + start, length - start + 1);
  return string;
}

vrmCOMPL_STAT vrmSplit(const char* separators, const char* string, int maxNoOfSubStr,
                       vrmKEYW_LINE* subStrings, int* noOfSubStr, vrmERROR* error) {
  if (separators == nullptr || string == nullptr || subStrings == nullptr ||
      noOfSubStr == nullptr) {
    if (error) errAdd(error, "vrm", "vrmSplit", "vrmSplit: null argument");
    return vrmFAILURE;
  }
  // Find the pieces first, so that a failure leaves the output untouched.
  std::vector<std::pair<const char*, size_t>> pieces;
  if (*string != '\0') {
    const char* start = string;
    for (;;) {
      // For "a,,b" the lengths are 1, 0 and 1. A separator at the very end leaves start on the
      // terminating zero, which gives a last empty piece.
      size_t length = std::strcspn(start, separators);
      pieces.emplace_back(start, length);
      if (start[length] == '\0') break;
      start += length + 1;
    }
  }
  if (static_cast<int>(pieces.size()) > maxNoOfSubStr) {
    if (error)
      errAdd(error, "vrm", "vrmSplit", "vrmSplit: %d pieces, room for %d",
             static_cast<int>(pieces.size()), maxNoOfSubStr);
    return vrmFAILURE;
  }
  for (const auto& piece : pieces) {
    // A piece of 255 characters still leaves room for its zero; 256 is refused. All pieces are
    // checked before the first is copied.
    if (piece.second >= static_cast<size_t>(vrmTEXT_SIZE)) {
      if (error)
        errAdd(error, "vrm", "vrmSplit", "vrmSplit: piece of %d characters is too long",
               static_cast<int>(piece.second));
      return vrmFAILURE;
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::memcpy(subStrings[i], pieces[i].first, pieces[i].second);
    subStrings[i][pieces[i].second] = '\0';
  }
  *noOfSubStr = static_cast<int>(pieces.size());
  return vrmSUCCESS;
}

vrmCOMPL_STAT vrmGetNextField(const char* string, int maxLength, char* field, int* position,
                              vrmERROR* error) {
  // A position equal to the text length is accepted here and then ends as "no field left".
  if (string == nullptr || field == nullptr || position == nullptr || maxLength < 0 ||
      *position < 0 || static_cast<size_t>(*position) > std::strlen(string)) {
    if (error) errAdd(error, "vrm", "vrmGetNextField", "vrmGetNextField: bad argument");
    return vrmFAILURE;
  }
  const char* start = string + *position;
  // With "ab  cd", position 0 yields "ab" and moves to 2; the next call skips both blanks, yields
  // "cd" and moves to 6.
  start += std::strspn(start, " \t");
  size_t length = std::strcspn(start, " \t");
  if (length == 0) {
    if (error) errAdd(error, "vrm", "vrmGetNextField", "vrmGetNextField: no field left");
    return vrmFAILURE;
  }
  if (length > static_cast<size_t>(maxLength)) {
    if (error)
      errAdd(error, "vrm", "vrmGetNextField", "vrmGetNextField: field of %d characters is too long",
             static_cast<int>(length));
    return vrmFAILURE;
  }
  std::memcpy(field, start, length);
  field[length] = '\0';
  *position = static_cast<int>(start + length - string);
  return vrmSUCCESS;
}
