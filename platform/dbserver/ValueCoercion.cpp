#include "ValueCoercion.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "EncodeError.h"

namespace dbs::tds {

namespace {
constexpr int32_t MSG_SYNTAX_CONVERSION = 249;
constexpr int32_t MSG_OVERFLOW = 247;
constexpr int32_t MSG_NOT_ALLOWED = 257;
constexpr uint32_t TICKS_PER_DAY = 300u * 86400u;

const char* valueTypeName(const Value& v) {
  switch (v.index()) {
    case 1:
      return "INT";
    case 2:
      return "FLOAT";
    case 3:
      return "VARCHAR";
    case 4:
      return "DATETIME";
    default:
      return "NULL";
  }
}

[[noreturn]] void notAllowed(const Value& v, WireType type) {
  throw EncodeError(MSG_NOT_ALLOWED, std::string("Implicit conversion from datatype '") +
                                         valueTypeName(v) + "' to '" + wireTypeName(type) +
                                         "' is not allowed.");
}

[[noreturn]] void overflow(const Value& v, WireType type) {
  throw EncodeError(MSG_OVERFLOW,
                    std::string("Arithmetic overflow during implicit conversion of ") +
                        valueTypeName(v) + " value '" + coerceText(v) + "' to a " +
                        wireTypeName(type) + " field.");
}

[[noreturn]] void badText(const std::string& s, WireType type) {
  throw EncodeError(MSG_SYNTAX_CONVERSION,
                    "Syntax error during implicit conversion of VARCHAR value '" + s + "' to a " +
                        wireTypeName(type) + " field.");
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool parseWholeDouble(const std::string& s, double& out) {
  std::string t = trimmed(s);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(t.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(out);
}

std::string formatDouble(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  if (std::strtod(buf, nullptr) != d) std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

std::string formatDateTime(const DateTime& dt) {
  // Civil date from days since 1900-01-01 (proleptic Gregorian).
  constexpr int64_t DAYS_1900_TO_1970 = 25567;
  int64_t z = static_cast<int64_t>(dt.days) - DAYS_1900_TO_1970 + 719468;  // days since 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  uint64_t ms = (static_cast<uint64_t>(dt.ticks) * 10 + 1) / 3;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02llu:%02llu:%02llu.%03llu",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return buf;
}
}  // namespace

const char* wireTypeName(WireType type) {
  switch (type) {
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
  return "UNKNOWN";
}

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

int64_t coerceInteger(const Value& v, WireType type, int64_t lo, int64_t hi) {
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (*i < lo || *i > hi) overflow(v, type);
    return *i;
  }
  double d = 0;
  if (const auto* f = std::get_if<double>(&v)) {
    d = *f;
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    if (!parseWholeDouble(*s, d)) badText(*s, type);
  } else {
    notAllowed(v, type);
  }
  if (!std::isfinite(d)) overflow(v, type);
  double t = std::trunc(d);
  if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) overflow(v, type);
  return static_cast<int64_t>(t);
}

double coerceDouble(const Value& v, WireType type) {
  if (const auto* f = std::get_if<double>(&v)) return *f;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) {
    double d = 0;
    if (!parseWholeDouble(*s, d)) badText(*s, type);
    return d;
  }
  notAllowed(v, type);
}

DateTime coerceDateTime(const Value& v, WireType type) {
  const auto* dt = std::get_if<DateTime>(&v);
  if (!dt) notAllowed(v, type);
  DateTime r = *dt;
  // Carry whole days out of the tick count so the wire never holds an impossible time.
  r.days += static_cast<int32_t>(r.ticks / TICKS_PER_DAY);
  r.ticks %= TICKS_PER_DAY;
  return r;
}

std::string coerceText(const Value& v) {
  switch (v.index()) {
    case 1:
      return std::to_string(std::get<int64_t>(v));
    case 2:
      return formatDouble(std::get<double>(v));
    case 3:
      return std::get<std::string>(v);
    case 4:
      return formatDateTime(std::get<DateTime>(v));
    default:
      return std::string();
  }
}

}  // namespace dbs::tds
