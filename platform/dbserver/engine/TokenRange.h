// A half-open run [begin, end) of a batch's tokens, as the translators are given it.
#pragma once

#include <cstddef>

#include "Token.h"

namespace dbs {

struct TokenRange {
  const Tokens& tokens;
  size_t begin;
  size_t end;

  bool empty() const { return begin >= end; }
  // Indices stay those of the batch, so messages and sub-ranges need no offsets.
  const Token& operator[](size_t i) const { return tokens[i]; }
  const Token& front() const { return tokens[begin]; }
  TokenRange part(size_t b, size_t e) const { return TokenRange{tokens, b, e}; }
};

}  // namespace dbs
