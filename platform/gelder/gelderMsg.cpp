/*
 * Builds message texts and collects them, separated by line ends, in a fixed-size buffer owned by
 * the caller. msg_format hands its arguments to msg_vformat, which picks the system-error text, a
 * table format or a fallback and adds the result through appendText. msg_append shares that last
 * step, so both separate and cut text alike.
 */
#include "gelderMsg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void appendText(char* dest, const char* text) {
  // Counting at most MSG_SIZE - 1 bytes leaves room for the NUL, so with a full buffer snprintf
  // writes just that. "abc" followed by "de" gives used 3, a line end at index 3 and the new text
  // from index 4.
  size_t used = strnlen(dest, MSG_SIZE - 1);
  if (used > 0 && used < MSG_SIZE - 1 && text[0] != '\0') dest[used++] = '\n';
  snprintf(dest + used, MSG_SIZE - used, "%s", text);
}

const MSG* findMessage(int count, const MSG* table, int status) {
  for (int i = 0; table && i < count; ++i) {
    if (table[i].m_status == status) return &table[i];
  }
  return nullptr;
}

}  // namespace

void msg_vformat(char* dest, const char* prefix, int count, const MSG* table, int status,
                 va_list args) {
  char text[MSG_SIZE];
  if (status == MSG_SYSTEM_ERROR) {
    // errno first: formatting the object must not disturb it.
    int error = errno;
    const char* object = va_arg(args, const char*);
    snprintf(text, sizeof text, "System call failed on `%s': %s", object ? object : "",
             strerror(error));
  } else if (const MSG* message = findMessage(count, table, status)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(text, sizeof text, message->m_format, args);
#pragma GCC diagnostic pop
  } else {
    snprintf(text, sizeof text, "Message %d is not in the %s message table.", status,
             prefix ? prefix : "");
  }
  appendText(dest, text);
}

void msg_format(char* dest, const char* prefix, int count, const MSG* table, int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(dest, prefix, count, table, status, args);
  va_end(args);
}

void msg_append(char* dest, const char* src) {
  if (src) appendText(dest, src);
}

void msg_clear(char* text) {
  if (text) text[0] = '\0';
}
