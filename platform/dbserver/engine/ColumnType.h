// A column's declared T-SQL type and the wire type it goes out as.
#pragma once

#include <optional>
#include <string>

#include "ResultTypes.h"

namespace dbs {

struct ColumnType {
  WireType wire = WireType::VarChar;
  uint32_t size = 255;  // character/binary length
  bool nullable = true;
  uint8_t precision = 0;  // numeric/decimal
  uint8_t scale = 0;

  bool isDateTime() const { return wire == WireType::DateTime || wire == WireType::SmallDateTime; }
  bool isChar() const {
    return wire == WireType::VarChar || wire == WireType::LongChar || wire == WireType::Text ||
           wire == WireType::Char;
  }
  bool isInteger() const {
    return wire == WireType::Int1 || wire == WireType::Int2 || wire == WireType::Int4 ||
           wire == WireType::Bit;
  }
  bool isFloat() const { return wire == WireType::Real || wire == WireType::Float8; }
  // Integer and approximate types; exact numerics are apart (see isExact).
  bool isNumeric() const { return isInteger() || isFloat(); }
  bool isExact() const { return wire == WireType::Numeric || wire == WireType::Decimal; }
  bool isBinary() const {
    return wire == WireType::Image || wire == WireType::Binary || wire == WireType::VarBinary;
  }

  static ColumnType of(WireType w, uint32_t size = 0, bool nullable = true) {
    ColumnType t;
    t.wire = w;
    t.size = size;
    t.nullable = nullable;
    return t;
  }
  // A character type of length n: VarChar up to 255, LongChar above.
  static ColumnType chars(uint32_t n, bool nullable = true) {
    return of(n <= 255 ? WireType::VarChar : WireType::LongChar, n == 0 ? 1 : n, nullable);
  }
  // Binary bytes of length n: VarBinary up to 255, Image above.
  static ColumnType bytes(uint32_t n, bool nullable = true) {
    return of(n <= 255 ? WireType::VarBinary : WireType::Image, n == 0 ? 1 : n, nullable);
  }
  static ColumnType exact(WireType w, int precision, int scale, bool nullable = true);
};

// A declared type as written in CREATE TABLE, normalised.
struct DeclaredType {
  std::string sql;  // the type name stored in the SQLite schema, e.g. "varchar(30)"
  ColumnType type;
  bool isVarying = false;  // varchar/varbinary: trailing blanks are not kept
};

class TypeNames {
 public:
  // From the type name and its arguments ("varchar", 30; 0: not given); nullopt when
  // unsupported.
  static std::optional<DeclaredType> declare(const std::string& name, long arg1, long arg2);
  // From the type name kept in the SQLite schema (sqlite3 decltype).
  static std::optional<DeclaredType> fromSchema(const std::string& decl);
  // The declared type that holds values of type `t` (select into).
  static DeclaredType declaredAs(const ColumnType& t);
  // The T-SQL type name of a wire type, for messages.
  static const char* wireName(WireType w);
};

}  // namespace dbs
