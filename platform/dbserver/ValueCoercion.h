// Converts a dbs::Value to what a wire type carries. The engine normally hands over
// the right kind already; these conversions keep a mismatch from ever going out as
// a wrong value: they either convert exactly as a server would (int <-> float,
// numbers as text) or throw EncodeError.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ResultTypes.h"
#include "engine/WireTypeNames.h"

namespace dbs::tds {

// The T-SQL name of a wire type, for messages ("INT", "VARCHAR", ...).
using dbs::wireTypeName;

// Integers for Int1/Int2/Int4/Bit within [lo, hi]; doubles truncate toward zero.
int64_t coerceInteger(const Value& v, WireType type, int64_t lo, int64_t hi);
double coerceDouble(const Value& v, WireType type);
DateTime coerceDateTime(const Value& v, WireType type);
// Character and binary columns: text as is, numbers and datetimes as text.
std::string coerceText(const Value& v);
// Numeric/Decimal: the exact value as sign and big-endian magnitude, scaled to
// `scale`; throws EncodeError when it needs more than `precision` digits.
struct NumericBytes {
  bool negative = false;
  std::string magnitude;  // big-endian, exactly numericBytes(precision) long
};
NumericBytes coerceNumeric(const Value& v, WireType type, int precision, int scale);
// The bytes of a NUMERIC value of this precision after the sign byte.
size_t numericBytes(int precision);

bool isNull(const Value& v);

}  // namespace dbs::tds
