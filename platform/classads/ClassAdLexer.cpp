/*
 * Turns text into tokens one call at a time, with the position in at_ as the state between calls.
 * next skips blanks, looks at one or two characters to choose a number, string, identifier or
 * symbol, and leaves at_ behind the token it returns. The lexer holds a reference to the text, so
 * the text must outlive it.
 */
#include "ClassAdLexer.h"

#include <cerrno>
#include <cstdlib>

namespace classad {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

ClassAdLexer::Token token(ClassAdLexer::Kind kind) {
  ClassAdLexer::Token t;
  t.kind = kind;
  return t;
}

}  // namespace

void ClassAdLexer::skipBlanks() {
  while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
}

ClassAdLexer::Token ClassAdLexer::number() {
  const size_t start = at_;
  bool real = false;
  while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
  // Digits are optional after the point, so "1." is the real 1.0, while "1" stays an integer.
  if (at_ < text_.size() && text_[at_] == '.') {
    real = true;
    ++at_;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    real = true;
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    // An exponent needs a digit: "2e+" is an error rather than the number 2 followed by other
    // tokens.
    if (at_ >= text_.size() || !isDigit(text_[at_])) return token(ERROR);
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
  }
  const std::string digits = text_.substr(start, at_ - start);
  Token t;
  // strtod and strtoll set errno on a range failure but do not clear it on success, so a stale
  // ERANGE would reject a good number.
  errno = 0;
  if (real) {
    t.kind = REAL;
    t.real = std::strtod(digits.c_str(), nullptr);
  } else {
    t.kind = INTEGER;
    t.integer = std::strtoll(digits.c_str(), nullptr, 10);
  }
  // For example 9223372036854775808, one above the largest long long, becomes ERROR instead of
  // being clamped.
  if (errno == ERANGE) return token(ERROR);
  return t;
}

ClassAdLexer::Token ClassAdLexer::string() {
  Token t;
  t.kind = STRING;
  // Starts behind the opening quote. Bytes other than a quote or backslash are taken as they are,
  // line breaks included.
  for (++at_; at_ < text_.size(); ++at_) {
    const char c = text_[at_];
    if (c == '"') {
      ++at_;
      return t;
    }
    if (c != '\\') {
      t.text += c;
      continue;
    }
    // A backslash as the last character leaves the string unclosed, which ends in the ERROR below.
    if (++at_ >= text_.size()) break;
    switch (text_[at_]) {
      case '"':
      case '\\':
        t.text += text_[at_];
        break;
      case 'n':
        t.text += '\n';
        break;
      case 't':
        t.text += '\t';
        break;
      default:
        return token(ERROR);
    }
  }
  return token(ERROR);
}

ClassAdLexer::Token ClassAdLexer::identifier() {
  Token t;
  t.kind = IDENTIFIER;
  const size_t start = at_;
  while (at_ < text_.size() && (isLetter(text_[at_]) || isDigit(text_[at_]))) ++at_;
  t.text = text_.substr(start, at_ - start);
  return t;
}

ClassAdLexer::Token ClassAdLexer::next() {
  skipBlanks();
  if (at_ >= text_.size()) return token(END);
  const char c = text_[at_];
  const char following = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
  // A point followed by a digit starts a number, so ".5" is a real, while the point in
  // "other.Memory" is a DOT. A sign is not part of a number: "-5" gives MINUS, then INTEGER.
  if (isDigit(c) || (c == '.' && isDigit(following))) return number();
  if (c == '"') return string();
  if (isLetter(c)) return identifier();

  struct Symbol {
    const char* text;
    Kind kind;
  };
  // Two-character operators before their one-character prefixes.
  static const Symbol SYMBOLS[] = {
      {"==", EQ},      {"!=", NE},       {"<=", LE}, {">=", GE},    {"&&", AND},   {"||", OR},
      {"<", LT},       {">", GT},        {"!", NOT}, {"-", MINUS},  {"=", ASSIGN}, {"[", LBRACKET},
      {"]", RBRACKET}, {";", SEMICOLON}, {".", DOT}, {"(", LPAREN}, {")", RPAREN}};
  // The first match wins, so with "<" listed before "<=" the text "<=" would split into LT and
  // ASSIGN.
  for (const Symbol& symbol : SYMBOLS) {
    const std::string s(symbol.text);
    if (text_.compare(at_, s.size(), s) == 0) {
      at_ += s.size();
      return token(symbol.kind);
    }
  }
  // The position does not move here, so further calls on a stray character, such as a single "&",
  // return ERROR again.
  return token(ERROR);
}

}  // namespace classad
