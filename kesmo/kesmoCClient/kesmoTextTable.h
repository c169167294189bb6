/* Assembly of a page from its table of lines, shared by the page units. */
#pragma once

#include <stddef.h>
#include <string.h>

/* Appends each line of table and a line feed to text, up to the first line that
 * begins with "*", on the first call only (*assembled then set). A page that would
 * not fit is cut at a line boundary, so the text always ends in a NUL. */
static inline const char* kesmoAssembleTextPage(const char* const* table, char* text, size_t size,
                                                int* assembled) {
  if (!*assembled) {
    size_t used = 0;
    text[0] = '\0';
    for (const char* const* line = table; (*line)[0] != '*'; ++line) {
      const size_t length = strlen(*line);
      if (used + length + 1 >= size) break;
      memcpy(text + used, *line, length);
      text[used + length] = '\n';
      used += length + 1;
    }
    text[used] = '\0';
    *assembled = 1;
  }
  return text;
}
