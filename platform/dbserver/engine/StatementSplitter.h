// Finds the statements of a batch. T-SQL needs no separator between statements,
// so a statement ends where a keyword that can only start a new one appears at
// parenthesis depth 0 and the current statement does not own it (the select of an
// insert-select, the set of an update, ...).
#pragma once

#include <string>
#include <vector>

#include "Token.h"

namespace dbs {

struct StatementRange {
  size_t begin = 0;  // token indices, [begin, end)
  size_t end = 0;
};

class StatementSplitter {
 public:
  explicit StatementSplitter(const Tokens& tokens) : t_(tokens) {}

  // Throws SqlError on unbalanced parentheses or a stray keyword such as "else".
  std::vector<StatementRange> split();

  // The end of the statement that starts at token `start`.
  size_t statementEnd(size_t start) const;

  static bool isStartKeyword(const Token& t);
  // The source text of tokens [begin, end).
  static std::string sourceText(const std::string& batch, const Tokens& tokens, size_t begin,
                                size_t end);

 private:
  size_t scanToBoundary(size_t i, const char* kind) const;
  size_t blockEnd(size_t i) const;
  size_t transactionEnd(size_t i) const;
  size_t conditionalEnd(size_t start) const;
  size_t grantEnd(size_t i) const;

  const Tokens& t_;
  mutable int depth_ = 0;  // nested if/else if being scanned
};

}  // namespace dbs
