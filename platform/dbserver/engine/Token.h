// One lexical token of a T-SQL batch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dbs {

enum class TokenKind {
  Word,         // identifier or keyword; `lower` holds it in lower case
  QuotedIdent,  // "name" with quoted_identifier on; `value` holds the name
  String,       // '...' (or "..." with quoted_identifier off); `value` is unescaped
  Number,       // 12, 1.5, 1e3; `isFloat` for the last two
  Hex,          // 0x0A1B; `value` holds the digits
  Variable,     // @name or @@name; `lower` holds it in lower case
  Symbol,       // operators and punctuation; `text` holds it
};

// Equality with a C string without strlen: these run for every token of every
// batch, many times over.
inline bool tokenTextIs(const std::string& a, const char* b) {
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i)
    if (b[i] == '\0' || a[i] != b[i]) return false;
  return b[n] == '\0';
}

struct Token {
  TokenKind kind = TokenKind::Symbol;
  std::string text;   // as written
  std::string lower;  // Word/Variable: lower-case text
  std::string value;  // String/QuotedIdent: contents; Hex: digits
  bool isFloat = false;
  unsigned keyword = 0;  // Word: its KeywordClass bits (Keywords.h)
  size_t offset = 0;     // position in the batch
  size_t length = 0;

  bool isWord() const { return kind == TokenKind::Word; }
  bool isWord(const char* w) const { return kind == TokenKind::Word && tokenTextIs(lower, w); }
  bool isKeyword(unsigned classes) const {
    return kind == TokenKind::Word && (keyword & classes) != 0;
  }
  bool isSymbol(const char* s) const { return kind == TokenKind::Symbol && tokenTextIs(text, s); }
  bool isName() const { return kind == TokenKind::Word || kind == TokenKind::QuotedIdent; }
  // The identifier a Word or QuotedIdent stands for.
  const std::string& name() const { return kind == TokenKind::QuotedIdent ? value : text; }
};

using Tokens = std::vector<Token>;

}  // namespace dbs
