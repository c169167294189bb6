// The deepest nesting a batch may have: parentheses, begin/case ... end blocks and
// chains of if/else if. Translation and the statement loop recurse once per level,
// so a bound here is what keeps a hostile batch from exhausting the stack, and the
// work per level (each scans its own tokens) from growing without limit.
#pragma once

#include "Token.h"

namespace dbs {

class NestingLimit {
 public:
  // A real server refuses nesting in the low hundreds; no service comes near it.
  static constexpr int MAX_DEPTH = 128;

  // Throws SqlError 191 when parentheses or begin/case ... end blocks of the batch
  // nest deeper than MAX_DEPTH. Linear in the tokens.
  static void check(const Tokens& tokens);

  // Counts one level of a recursion for as long as it lives; throws SqlError 191
  // when the count would pass MAX_DEPTH.
  class Guard {
   public:
    explicit Guard(int& depth);
    ~Guard() { --depth_; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    int& depth_;
  };

  [[noreturn]] static void tooDeep();
};

}  // namespace dbs
