// Splits a batch into tokens; string literals are kept whole so that nothing
// inside them is ever rewritten.
#pragma once

#include <cstddef>
#include <string>

#include "Token.h"

namespace dbs {

class Tokenizer {
 public:
  // A token takes about 150 bytes, each level of translation copies some: without
  // a bound one batch of a few hundred megabytes could take the machine's memory.
  // The services' largest batches hold a few thousand.
  static constexpr size_t MAX_TOKENS = 1000000;

  // quotedIdentifiers: "x" is a name (set quoted_identifier on) rather than a string.
  // Throws SqlError on an unterminated literal or comment, a stray character, or
  // more than MAX_TOKENS tokens.
  static Tokens tokenize(const std::string& text, bool quotedIdentifiers);
};

}  // namespace dbs
