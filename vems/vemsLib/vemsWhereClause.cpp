/*
 * Copies the clause in one pass while tracking whether the scan is inside quotes and how deep it
 * is in parentheses; the balance is judged after the last character.
 */
#include "vemsWhereClause.h"

#include <cstring>

#include "merrowMessages.h"

int vemsCleanWhereClause(const char* where, std::string& cleaned) {
  cleaned.clear();
  if (where == nullptr || std::strpbrk(where, "=<>") == nullptr)
    return error("expected -where \"keyword=value:...\" ", "", 0);
  bool quoted = false;
  int depth = 0;
  for (const char* p = where; *p; ++p) {
    const char c = *p;
    // A quote behind a backslash belongs to the value and does not end it.
    if (c == '\'' && (p == where || p[-1] != '\\')) quoted = !quoted;
    if (!quoted && c == ' ') continue;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    cleaned += c;
  }
  if (quoted) return error("Unmatched ' for string value", "", 0);
  if (depth < 0) return error("Unmatched ')'", "", 0);
  if (depth > 0) return error("Unmatched '('", "", 0);
  return 0;
}
