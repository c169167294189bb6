// Numbered messages of the media tools and their libraries. A pending text collects
// formatted messages until the caller prints and clears it.
#pragma once

#include <cstdarg>
#include <cstddef>

// Every pending text (a tool's msg, amMsg, db_msg, ad_msg, gc_msg) holds this much.
constexpr size_t MSG_SIZE = 2048;

// The system-error message: one argument, the object (path or call) that failed;
// the reason is the text of errno.
constexpr int MSG_SYSTEM_ERROR = -9999;

struct MSG {
  int m_status;
  const char* m_format;
};

// Formats message `status` of `table` (count entries) and appends it to the pending
// text dest (MSG_SIZE bytes), after a line end when dest already holds text. The
// message is its text alone; a number missing from the table gives a text that
// names the number and the prefix. The result is cut to fit dest.
void msg_format(char* dest, const char* prefix, int count, const MSG* table, int status, ...);
void msg_vformat(char* dest, const char* prefix, int count, const MSG* table, int status,
                 va_list args);

// Appends a library's pending text to dest (after a line end when both hold text).
void msg_append(char* dest, const char* src);

// Empties a pending text.
void msg_clear(char* text);
