/*
 * Closes and reopens the quotes around each embedded one: it's becomes 'it'\''s'.
 */
#include "vemsShellQuote.h"

std::string vemsShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}
