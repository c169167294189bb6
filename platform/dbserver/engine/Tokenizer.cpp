/*
 * Cuts a batch into tokens in one pass from left to right. Blanks and comments are skipped;
 * otherwise the first character picks a branch, which sets the kind and moves `i` past the token.
 * The shared tail then derives length, text, lower-case form and keyword bits from the start
 * offset and `i`. The order of the branches matters, as comments, 0x literals and numbers starting
 * with a dot begin with characters that later branches would also accept.
 */
#include "Tokenizer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Keywords.h"
#include "SqlError.h"

namespace dbs {
namespace {

// ASCII classes, as the C locale the server runs in gives them, without a call per
// character; bytes from 0x80 are letters of names.
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isAsciiHex(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// '#' starts a word so that #t is one token. The cast is needed where char is signed: a byte such
// as 0xE9 would be negative there and fail the comparison.
bool isWordStart(char c) {
  return isAsciiAlpha(c) || c == '_' || c == '#' || (static_cast<unsigned char>(c) >= 0x80);
}
bool isWordChar(char c) { return isWordStart(c) || isAsciiDigit(c) || c == '$' || c == '@'; }
// strchr also finds the terminating zero of its string, so a NUL byte has to be ruled out first.
bool isSymbolChar(char c) { return c != '\0' && std::strchr("()*,.;=<>+-/%&|^~!", c) != nullptr; }

void toLower(std::string& s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Reads a quoted literal starting at text[i] (the quote); a doubled quote is one quote.
size_t readQuoted(const std::string& text, size_t i, std::string& value) {
  // For 'it''s' the loop appends "it", turns the doubled quote into one, appends "s" and returns
  // the index after the closing quote. The text is appended, so `value` must come in empty. In
  // 'a'' the last two quotes count as a doubled one, and the literal is reported as unclosed.
  const char q = text[i];
  size_t j = i + 1;
  while (j < text.size()) {
    const size_t close = text.find(q, j);
    if (close == std::string::npos) break;
    value.append(text, j, close - j);
    if (close + 1 < text.size() && text[close + 1] == q) {
      value += q;
      j = close + 2;
      continue;
    }
    return close + 1;
  }
  std::string start = text.substr(i + 1, 40);
  throw SqlError(105, 15, "Unclosed quote before the character string '" + start + "'.");
}

}  // namespace

Tokens Tokenizer::tokenize(const std::string& text, bool quotedIdentifiers) {
  Tokens out;
  // About one token per 5 bytes of a statement; bounded, as long literals are few tokens.
  out.reserve(std::min<size_t>(text.size() / 5 + 8, 1 << 16));
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (isAsciiSpace(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) throw SqlError(113, 15, "Missing end comment mark '*/'.");
      i = end + 2;
      continue;
    }
    Token t;
    t.offset = i;
    if (c == '\'' || c == '"') {
      i = readQuoted(text, i, t.value);
      t.kind = (c == '"' && quotedIdentifiers) ? TokenKind::QuotedIdent : TokenKind::String;
    } else if (c == '[') {
      // A bracketed name ends at the first ']' and is a name whatever quotedIdentifiers says.
      size_t end = text.find(']', i + 1);
      if (end == std::string::npos) throw SqlError::syntax(text.substr(i, 20));
      t.kind = TokenKind::QuotedIdent;
      t.value = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      size_t j = i + 2;
      while (j < n && isAsciiHex(text[j])) ++j;
      // 0x1G is refused here; otherwise it would split into the literal 0x1 and a word G. A bare
      // 0x passes, with an empty value.
      if (j < n && isWordChar(text[j])) throw SqlError::syntax(text.substr(i, j - i + 1));
      t.kind = TokenKind::Hex;
      t.value = text.substr(i + 2, j - i - 2);
      i = j;
    } else if (isAsciiDigit(c) || (c == '.' && i + 1 < n && isAsciiDigit(text[i + 1]))) {
      size_t j = i;
      while (j < n && isAsciiDigit(text[j])) ++j;
      // .5 arrives here with no digits read yet, and "1." is accepted with none after the dot.
      if (j < n && text[j] == '.') {
        t.isFloat = true;
        ++j;
        while (j < n && isAsciiDigit(text[j])) ++j;
      }
      if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        // `k` looks ahead and `j` moves only once a digit is found: 1e3 and 1e-3 are single
        // tokens, while 12em gives the number 12 and the word em.
        size_t k = j + 1;
        if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < n && isAsciiDigit(text[k])) {
          t.isFloat = true;
          j = k;
          while (j < n && isAsciiDigit(text[j])) ++j;
        }
      }
      t.kind = TokenKind::Number;
      i = j;
    } else if (c == '@') {
      size_t j = i + 1;
      if (j < n && text[j] == '@') ++j;
      while (j < n && isWordChar(text[j])) ++j;
      t.kind = TokenKind::Variable;
      i = j;
    } else if (isWordStart(c)) {
      size_t j = i;
      while (j < n && isWordChar(text[j])) ++j;
      t.kind = TokenKind::Word;
      i = j;
    } else {
      // Pairs are tried before single characters, so "<=" is one token and not "<" followed by
      // "=".
      static const char* const twoChar[] = {"!=", "<>", "<=", ">=", "!<", "!>", "*=", "=*"};
      t.kind = TokenKind::Symbol;
      size_t len = 1;
      for (const char* op : twoChar) {
        if (i + 1 < n && text[i] == op[0] && text[i + 1] == op[1]) {
          len = 2;
          break;
        }
      }
      // "*=" and "=*" (written together) are the old outer-join operators, refused later.
      if (!isSymbolChar(c)) throw SqlError::syntax(text.substr(i, 1));
      i += len;
    }
    // The text keeps its quotes or brackets, as it is copied from the batch; the unescaped
    // contents are in `value`.
    t.length = i - t.offset;
    t.text.assign(text, t.offset, t.length);
    if (t.kind == TokenKind::Word || t.kind == TokenKind::Variable) {
      t.lower = t.text;
      toLower(t.lower);
    }
    // Only plain words get keyword bits, so [select] remains a name. The lookup needs `lower`,
    // filled just above.
    if (t.kind == TokenKind::Word) t.keyword = Keywords::classesOf(t.lower);
    // Tested before the push, so a batch of exactly MAX_TOKENS tokens passes and the next token
    // throws.
    if (out.size() == MAX_TOKENS)
      throw SqlError::unsupported("batches of more than " + std::to_string(MAX_TOKENS) +
                                  " words, literals and symbols");
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace dbs
