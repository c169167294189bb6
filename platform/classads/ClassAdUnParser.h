// Prints values, expressions and records as ClassAd text that the parser reads back:
// a string in double quotes with '"' and '\' escaped by a backslash, an integer in
// decimal, a real with a point or an exponent, booleans as true and false.
#pragma once

#include <string>

#include "ClassAd.h"
#include "ClassAdExpr.h"
#include "ClassAdValue.h"

namespace classad {

class ClassAdUnParser {
 public:
  // Each appends to `buffer`; the caller empties it first when it wants the text alone.
  void Unparse(std::string& buffer, const ClassAdValue& value) const;
  void Unparse(std::string& buffer, const ClassAdExpr& tree) const;
  // "[Name = value; Name = value]", attributes in the record's order.
  void Unparse(std::string& buffer, const ClassAd& ad) const;
};

}  // namespace classad
