// What a value becomes when it is stored into a column: date-time text in the
// sortable form, character values cut to the declared length without trailing
// blanks, bits as 0/1, integers without fractions. Literals are converted here;
// other expressions are wrapped in the engine's SQL functions.
#pragma once

#include "Catalogue.h"
#include "ExpressionTranslator.h"

namespace dbs {

class StoreConversion {
 public:
  // Throws SqlError (249 for a literal that is not a date-time).
  static Expr apply(const Expr& value, const DeclaredType& target, const ExpressionTranslator& ex);
  // A character value as stored into char/varchar(n).
  static std::string storedChars(const std::string& v, uint32_t n);
};

}  // namespace dbs
