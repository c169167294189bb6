/*
 * Counts nesting in two ways that end in the same error: a scan adds open parentheses and open
 * blocks into one depth, and a guard raises a counter its caller owns.
 */
#include "NestingLimit.h"

#include "SqlError.h"

namespace dbs {

void NestingLimit::tooDeep() {
  throw SqlError(191, 15,
                 "Some part of your SQL statement is nested too deeply. Rewrite the query or "
                 "break it up into smaller queries.");
}

void NestingLimit::check(const Tokens& tokens) {
  int parens = 0, blocks = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Symbol) {
      if (t.isSymbol("(")) ++parens;
      if (t.isSymbol(")") && parens > 0) --parens;
    } else if (t.kind == TokenKind::Word) {
      // A transaction's begin has no matching end, so counting it would leave the depth raised.
      const bool transaction = i + 1 < tokens.size() && (tokens[i + 1].isWord("tran") ||
                                                         tokens[i + 1].isWord("transaction"));
      if ((t.isWord("begin") && !transaction) || t.isWord("case")) ++blocks;
      if (t.isWord("end") && blocks > 0) --blocks;
    } else {
      continue;
    }
    if (parens + blocks > MAX_DEPTH) tooDeep();
  }
}

NestingLimit::Guard::Guard(int& depth) : depth_(depth) {
  // Tested before the increment, since a constructor that throws gets no destructor call to undo
  // it.
  if (depth_ >= MAX_DEPTH) tooDeep();
  ++depth_;
}

}  // namespace dbs
