// Reads ClassAd texts: a record "[Name = expression; ...]" (a last ';' may stand
// before the ']') or a requirement expression alone. A text that does not parse as a
// whole, trailing characters included, is refused; nothing of it is kept.
#pragma once

#include <string>

#include "ClassAd.h"
#include "ClassAdExpr.h"

namespace classad {

class ClassAdParser {
 public:
  // Expressions nested deeper than this are refused, so that evaluating them cannot
  // exhaust the stack.
  static const int MAX_HEIGHT = 500;

  // True when the text is a record; its attributes then replace those of `ad`. An
  // attribute whose expression is a literal (a signed number included) holds that
  // value, any other an expression.
  bool ParseClassAd(const std::string& text, ClassAd& ad) const;
  // The tree of an expression text; null when the text does not parse.
  ClassAdExpr::Ptr ParseExpression(const std::string& text) const;
};

}  // namespace classad
