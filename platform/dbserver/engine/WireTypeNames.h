// The T-SQL name of each wire type, for messages and for the type a value of that
// wire type is declared as. Header-only: the protocol layer uses it without the engine.
#pragma once

#include <cstddef>

#include "ResultTypes.h"

namespace dbs {

struct WireTypeName {
  WireType type;
  const char* name;
};

// In the order of the enum; wireTypeName() checks it.
inline constexpr WireTypeName WIRE_TYPE_NAMES[] = {
    {WireType::Int1, "TINYINT"},
    {WireType::Int2, "SMALLINT"},
    {WireType::Int4, "INT"},
    {WireType::Real, "REAL"},
    {WireType::Float8, "FLOAT"},
    {WireType::DateTime, "DATETIME"},
    {WireType::SmallDateTime, "SMALLDATETIME"},
    {WireType::VarChar, "VARCHAR"},
    {WireType::LongChar, "VARCHAR"},
    {WireType::Text, "TEXT"},
    {WireType::Image, "IMAGE"},
    {WireType::Bit, "BIT"},
    {WireType::Char, "CHAR"},
    {WireType::Binary, "BINARY"},
    {WireType::VarBinary, "VARBINARY"},
    {WireType::Numeric, "NUMERIC"},
    {WireType::Decimal, "DECIMAL"},
};

inline const char* wireTypeName(WireType type) {
  const size_t i = static_cast<size_t>(type);
  if (i < sizeof WIRE_TYPE_NAMES / sizeof WIRE_TYPE_NAMES[0] && WIRE_TYPE_NAMES[i].type == type)
    return WIRE_TYPE_NAMES[i].name;
  return "UNKNOWN";
}

}  // namespace dbs
