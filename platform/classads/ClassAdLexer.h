// Splits a ClassAd text into the tokens of records and requirement expressions.
// Anything it cannot read (an unclosed string, an unknown escape, a stray character,
// a number out of range) is an ERROR token, which no grammar rule accepts.
#pragma once

#include <string>

namespace classad {

class ClassAdLexer {
 public:
  enum Kind {
    END,
    ERROR,
    INTEGER,
    REAL,
    STRING,
    IDENTIFIER,
    LBRACKET,
    RBRACKET,
    SEMICOLON,
    ASSIGN,
    DOT,
    LPAREN,
    RPAREN,
    EQ,
    NE,
    LT,
    LE,
    GT,
    GE,
    AND,
    OR,
    NOT,
    MINUS
  };

  struct Token {
    Kind kind = END;
    std::string text;  // an identifier's name, a string's value without escapes
    long long integer = 0;
    double real = 0.0;
  };

  explicit ClassAdLexer(const std::string& text) : text_(text) {}

  Token next();

 private:
  void skipBlanks();
  Token number();
  Token string();
  Token identifier();

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace classad
