/*
 * Rewrites a translated value into the SQL expression that gets stored for a column's declared
 * type. apply tests the target in a fixed order (date-time, exact numeric, character, bit,
 * integer) and returns from the first branch that fits, so a later branch can rely on the earlier
 * ones having declined. A literal is finished during translation and its errors are thrown there,
 * while the dbs_ functions wrapped around other expressions do their work when the statement runs.
 */
#include "StoreConversion.h"

#include <cmath>
#include <cstdlib>

#include "NumericText.h"
#include "SqlError.h"
#include "SqliteHandles.h"

namespace dbs {

std::string StoreConversion::storedChars(const std::string& v, uint32_t n) {
  // The cut comes before the trim: with n = 3, "ab cd" becomes "ab " and is stored as "ab". A
  // value of blanks alone ends up empty.
  std::string s = v.size() > n ? v.substr(0, n) : v;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Expr StoreConversion::apply(const Expr& v, const DeclaredType& target,
                            const ExpressionTranslator& ex) {
  if (v.kind == Expr::Kind::Null) return v;
  const ColumnType& t = target.type;
  Expr r = v;
  if (t.isDateTime()) {
    const bool small = t.wire == WireType::SmallDateTime;
    if (v.kind == Expr::Kind::String) return ex.dateTimeLiteral(v, small);
    // A datetime going into a smalldatetime column has another wire type, so it does not stop here
    // and is wrapped with flag 1.
    if (v.type && v.type->wire == t.wire) return v;
    r.sql = "dbs_datetime(" + v.sql + ", " + (small ? "1" : "0") + ")";
    r.type = t;
    return r;
  }
  if (t.isExact()) {
    if (v.kind == Expr::Kind::Number || v.kind == Expr::Kind::String) {
      std::string text;
      const std::string in = v.kind == Expr::Kind::String ? v.text : v.sql;
      NumericText::Status st = NumericText::canonical(in, t.precision, t.scale, text);
      if (st == NumericText::Status::NotANumber)
        throw SqlError(249, 16,
                       "Syntax error during implicit conversion of VARCHAR value '" + in +
                           "' to a NUMERIC field.");
      if (st == NumericText::Status::Overflow)
        throw SqlError(247, 16,
                       "Arithmetic overflow during implicit conversion of value '" + in +
                           "' to a NUMERIC(" + std::to_string(t.precision) + "," +
                           std::to_string(t.scale) + ") field.");
      // Quoted, the canonical digits reach SQLite as text instead of being parsed as a
      // floating-point number.
      r.sql = quoteString(text);
    } else {
      r.sql = "dbs_to_numeric(" + v.sql + ", " + std::to_string(t.precision) + ", " +
              std::to_string(t.scale) + ")";
    }
    r.type = t;
    return r;
  }
  if (t.wire == WireType::VarChar || t.wire == WireType::LongChar || t.wire == WireType::Char) {
    if (v.kind == Expr::Kind::String) {
      r.text = storedChars(v.text, t.size);
      r.sql = quoteString(r.text);
      return r;
    }
    // Padded char values lose their trailing blanks like any other.
    if (v.type && v.type->isChar() && v.type->wire != WireType::Text &&
        v.type->wire != WireType::Char && v.type->size <= t.size)
      return v;
    r.sql = "dbs_store_char(" + v.sql + ", " + std::to_string(t.size) + ")";
    return r;
  }
  if (t.wire == WireType::Bit) {
    if (v.kind == Expr::Kind::Number) {
      // Any non-zero number counts as 1, so 0.5 gives 1 and 0.0 gives 0.
      r.sql = std::atof(v.sql.c_str()) != 0 ? "1" : "0";
      return r;
    }
    if (v.type && v.type->wire == WireType::Bit) return v;
    r.sql = "dbs_bit(" + v.sql + ")";
    return r;
  }
  if (t.isInteger()) {
    if (v.kind == Expr::Kind::Number && v.type && v.type->isFloat()) {
      // Truncation goes toward zero: 2.9 becomes 2 and -2.9 becomes -2. The format below writes no
      // exponent, so 1e3 comes out as 1000.
      double d = std::trunc(std::atof(v.sql.c_str()));
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f", d);
      r.sql = buf;
      return r;
    }
    if (v.type && v.type->isFloat()) {
      r.sql = "dbs_to_int(" + v.sql + ", -9223372036854775807, 9223372036854775807)";
      return r;
    }
    if (v.type && v.type->isExact()) {
      r.sql = "dbs_to_int(dbs_to_float(" + v.sql + "), -9223372036854775807, 9223372036854775807)";
      return r;
    }
  }
  // Reached by values for an integer column that are neither float nor exact, and by targets that
  // no branch above handles; the value goes out as it came.
  return r;
}

}  // namespace dbs
