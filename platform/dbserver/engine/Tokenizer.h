// Splits a batch into tokens; string literals are kept whole so that nothing
// inside them is ever rewritten.
#pragma once

#include <string>

#include "Token.h"

namespace dbs {

class Tokenizer {
 public:
  // quotedIdentifiers: "x" is a name (set quoted_identifier on) rather than a string.
  // Throws SqlError on an unterminated literal or comment, or a stray character.
  static Tokens tokenize(const std::string& text, bool quotedIdentifiers);
};

}  // namespace dbs
