/*
 * Translates between T-SQL type names and the wire type, size, precision and scale that describe a
 * column. declare() does the deciding; fromSchema() and declaredAs() reduce their input to a name
 * and two numbers and pass it on. The sql text that declare() produces is what the schema keeps,
 * so fromSchema() must be able to read it back to the same type.
 */
#include "ColumnType.h"

#include <cctype>
#include <cstdlib>

#include "WireTypeNames.h"

namespace dbs {
namespace {

// Drops leading and trailing spaces and cuts a run of spaces to one, so "Double   Precision "
// compares equal to "double precision".
std::string lowerTrim(const std::string& s) {
  std::string r;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)) || (!r.empty() && r.back() != ' '))
      r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

}  // namespace

std::optional<DeclaredType> TypeNames::declare(const std::string& rawName, long a1, long a2) {
  const std::string n = lowerTrim(rawName);
  DeclaredType d;
  auto simple = [&](WireType w, const char* sql, uint32_t size) {
    d.type = ColumnType::of(w, size);
    d.sql = sql;
    return d;
  };
  if (n == "int" || n == "integer") return simple(WireType::Int4, "int", 4);
  if (n == "smallint") return simple(WireType::Int2, "smallint", 2);
  if (n == "tinyint") return simple(WireType::Int1, "tinyint", 1);
  if (n == "bit") return simple(WireType::Bit, "bit", 1);
  if (n == "float" || n == "double precision") return simple(WireType::Float8, "float", 8);
  if (n == "real") return simple(WireType::Real, "real", 4);
  if (n == "datetime") return simple(WireType::DateTime, "datetime", 8);
  if (n == "smalldatetime") return simple(WireType::SmallDateTime, "smalldatetime", 4);
  if (n == "text") return simple(WireType::Text, "text", 0x7fffffff);
  if (n == "image") return simple(WireType::Image, "image", 0x7fffffff);
  // Exact numerics are stored as decimal text: the SQLite type name holds "text" so
  // that the column has text affinity (numeric affinity would turn them into doubles).
  if (n == "numeric" || n == "decimal" || n == "dec" || n == "numeric text" ||
      n == "decimal text") {
    // "dec" counts as decimal. The names ending in "text" are accepted because they are what this
    // branch itself writes and fromSchema() later reads.
    const bool isDecimal = n != "numeric" && n != "numeric text";
    // Without arguments this is precision 18 and scale 0; numeric(5) becomes "numeric text(5,0)".
    // A scale above the precision, as in numeric(5,6), is refused.
    long p = a1 > 0 ? a1 : 18, s = a2 > 0 ? a2 : 0;
    if (p > 38 || s > p) return std::nullopt;
    d.type = ColumnType::exact(isDecimal ? WireType::Decimal : WireType::Numeric,
                               static_cast<int>(p), static_cast<int>(s));
    d.sql = (isDecimal ? "decimal text(" : "numeric text(") + std::to_string(p) + "," +
            std::to_string(s) + ")";
    return d;
  }
  bool chr = n == "char" || n == "character" || n == "nchar" || n == "unichar";
  bool vchr = n == "varchar" || n == "nvarchar" || n == "univarchar" || n == "char varying" ||
              n == "character varying" || n == "sysname";
  if (chr || vchr) {
    // A length left out means 1, except for sysname, which means 30.
    long len = a1 > 0 ? a1 : (n == "sysname" ? 30 : 1);
    d.type = ColumnType::chars(static_cast<uint32_t>(len));
    // chars() picks VarChar for short lengths, so a fixed type is switched to Char here. Above 255
    // both kinds stay LongChar, and isVarying alone tells them apart.
    if (chr && len <= 255) d.type.wire = WireType::Char;
    d.isVarying = vchr;
    d.sql = std::string(vchr ? "varchar(" : "char(") + std::to_string(len) + ")";
    return d;
  }
  if (n == "binary" || n == "varbinary") {
    long len = a1 > 0 ? a1 : 1;
    d.type = ColumnType::bytes(static_cast<uint32_t>(len));
    // The same for bytes: binary(10) goes out as Binary, while binary(300) stays Image.
    if (n == "binary" && len <= 255) d.type.wire = WireType::Binary;
    d.isVarying = n == "varbinary";
    d.sql = n + "(" + std::to_string(len) + ")";
    return d;
  }
  return std::nullopt;
}

std::optional<DeclaredType> TypeNames::fromSchema(const std::string& decl) {
  std::string s = lowerTrim(decl);
  long a1 = 0, a2 = 0;
  size_t paren = s.find('(');
  std::string name = s;
  if (paren != std::string::npos) {
    // Trimmed again for a space before the parenthesis, as in "varchar (30)".
    name = lowerTrim(s.substr(0, paren));
    const char* p = s.c_str() + paren + 1;
    char* e = nullptr;
    a1 = std::strtol(p, &e, 10);
    // "numeric text(10,2)" stops the first strtol at the comma, giving 10 and then 2. Arguments
    // that are absent stay 0, which declare() reads as not given.
    if (e && *e == ',') a2 = std::strtol(e + 1, nullptr, 10);
  }
  return declare(name, a1, a2);
}

DeclaredType TypeNames::declaredAs(const ColumnType& t) {
  std::string name = lowerTrim(wireName(t.wire));
  long a1 = 0, a2 = 0;
  switch (t.wire) {
    case WireType::VarChar:
    case WireType::LongChar:
    case WireType::Char:
    case WireType::Binary:
    case WireType::VarBinary:
      a1 = static_cast<long>(t.size);
      break;
    case WireType::Numeric:
    case WireType::Decimal:
      a1 = t.precision;
      a2 = t.scale;
      break;
    case WireType::Image:
      // bytes() describes more than 255 bytes as Image with a real length, so an Image of size 300
      // is declared varbinary(300). One of full size stays image.
      if (t.size < 0x7fffffff) {
        name = "varbinary";
        a1 = static_cast<long>(t.size);
      }
      break;
    default:
      break;
  }
  // Dereferenced unchecked: the wire name has to be one that declare() knows. It yields a nullable
  // type, so the flag is copied over afterwards.
  DeclaredType d = *declare(name, a1, a2);
  d.type.nullable = t.nullable;
  return d;
}

const char* TypeNames::wireName(WireType w) { return wireTypeName(w); }

// The size field carries the precision as well. Values are narrowed to 8 bits without a check;
// declare() has limited them to 38 before it calls this.
ColumnType ColumnType::exact(WireType w, int precision, int scale, bool nullable) {
  ColumnType t = of(w, static_cast<uint32_t>(precision), nullable);
  t.precision = static_cast<uint8_t>(precision);
  t.scale = static_cast<uint8_t>(scale);
  return t;
}

}  // namespace dbs
