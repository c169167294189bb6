/*
 * Splits, converts and trims C strings, mostly by editing the caller's buffer in place. The
 * converters store a result only after the whole text has been accepted. The path cutters work on
 * the text alone and do not look at the file system.
 */
#include "gelderStr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

char* strsav(const char* text) { return text ? strdup(text) : nullptr; }

void strtokens(char* text, int max, char** tokens, int* count) {
  int n = 0;
  char* p = text;
  while (p && *p && n < max) {
    while (*p && isSeparator(*p)) ++p;
    if (!*p) break;
    tokens[n++] = p;
    while (*p && !isSeparator(*p)) ++p;
    // Once max tokens are taken no NUL is written, so the last one keeps the rest: "a b c" with
    // max 2 gives "a" and "b c".
    if (*p && n < max) *p++ = '\0';
  }
  *count = n;
}

int str2bool(const char* text, int* value) {
  if (!text) return -1;
  if (strcasecmp(text, "y") == 0 || strcasecmp(text, "yes") == 0) {
    *value = 1;
    return 0;
  }
  if (strcasecmp(text, "n") == 0 || strcasecmp(text, "no") == 0) {
    *value = 0;
    return 0;
  }
  return -1;
}

int str2int(const char* text, int* value) {
  if (!text) return -1;
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it, so an older ERANGE would reject a good
  // number.
  errno = 0;
  long v = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return -1;
  *value = static_cast<int>(v);
  return 0;
}

char* strfit(char* text) {
  if (!text) return text;
  size_t start = 0;
  while (text[start] == ' ' || text[start] == '\t') ++start;
  size_t end = strlen(text);
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // Source and target may overlap; in all-blank text end equals start and the result is empty.
  memmove(text, text + start, end - start);
  text[end - start] = '\0';
  return text;
}

char* strroot(char* path) {
  if (!path) return path;
  char* slash = strrchr(path, '/');
  char* dot = strrchr(slash ? slash + 1 : path, '.');
  // A dot that opens the last component stays, so ".rc" is unchanged; so is "a.d/file", whose dot
  // lies before the slash.
  if (dot && dot != (slash ? slash + 1 : path)) *dot = '\0';
  return path;
}

char* strhead(char* path) {
  if (!path) return path;
  char* slash = strrchr(path, '/');
  if (slash) {
    *slash = '\0';
  } else {
    path[0] = '\0';
  }
  return path;
}
