#include "ColumnType.h"

#include <cctype>
#include <cstdlib>

namespace dbs {
namespace {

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
  if (n == "numeric" || n == "decimal" || n == "dec") {
    d = simple(WireType::Float8, "", 8);
    long p = a1 > 0 ? a1 : 18, s = a2 > 0 ? a2 : 0;
    d.sql = (n == "numeric" ? "numeric(" : "decimal(") + std::to_string(p) + "," +
            std::to_string(s) + ")";
    return d;
  }
  bool chr = n == "char" || n == "character" || n == "nchar" || n == "unichar";
  bool vchr = n == "varchar" || n == "nvarchar" || n == "univarchar" || n == "char varying" ||
              n == "character varying" || n == "sysname";
  if (chr || vchr) {
    long len = a1 > 0 ? a1 : (n == "sysname" ? 30 : 1);
    d.type = ColumnType::chars(static_cast<uint32_t>(len));
    d.isVarying = vchr;
    d.sql = std::string(vchr ? "varchar(" : "char(") + std::to_string(len) + ")";
    return d;
  }
  if (n == "binary" || n == "varbinary") {
    long len = a1 > 0 ? a1 : 1;
    d.type = ColumnType::of(WireType::Image, static_cast<uint32_t>(len));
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
    name = lowerTrim(s.substr(0, paren));
    const char* p = s.c_str() + paren + 1;
    char* e = nullptr;
    a1 = std::strtol(p, &e, 10);
    if (e && *e == ',') a2 = std::strtol(e + 1, nullptr, 10);
  }
  return declare(name, a1, a2);
}

const char* TypeNames::wireName(WireType w) {
  switch (w) {
    case WireType::Int1:
      return "TINYINT";
    case WireType::Int2:
      return "SMALLINT";
    case WireType::Int4:
      return "INT";
    case WireType::Real:
      return "REAL";
    case WireType::Float8:
      return "FLOAT";
    case WireType::DateTime:
      return "DATETIME";
    case WireType::SmallDateTime:
      return "SMALLDATETIME";
    case WireType::VarChar:
      return "VARCHAR";
    case WireType::LongChar:
      return "VARCHAR";
    case WireType::Text:
      return "TEXT";
    case WireType::Image:
      return "IMAGE";
    case WireType::Bit:
      return "BIT";
  }
  return "?";
}

}  // namespace dbs
