/*
 * Turns a Value into the integer, double, datetime, text or numeric form that a wire field needs,
 * or throws EncodeError. Each conversion looks at which alternative the Value holds, converts the
 * kinds it accepts, and passes the others to notAllowed, overflow or badText, which build the
 * message and do not return. NULL is refused by the number and datetime conversions, but
 * coerceText turns it into an empty string, so a caller that must tell the two apart has to ask
 * isNull first. Numbers given as text must parse to their last character, apart from surrounding
 * blanks and tabs.
 */
#include "ValueCoercion.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "EncodeError.h"

namespace dbs::tds {

namespace {
constexpr int32_t MSG_SYNTAX_CONVERSION = 249;
constexpr int32_t MSG_OVERFLOW = 247;
constexpr int32_t MSG_NOT_ALLOWED = 257;
// Datetime ticks are 1/300 second, so a day holds 25,920,000 of them.
constexpr uint32_t TICKS_PER_DAY = 300u * 86400u;

// The case numbers are positions in the Value variant. coerceText relies on the same numbering, so
// reordering the alternatives means changing both switches.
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
    case 5:
      return "NUMERIC";
    default:
      return "NULL";
  }
}

[[noreturn]] void notAllowed(const Value& v, WireType type) {
  throw EncodeError(MSG_NOT_ALLOWED, std::string("Implicit conversion from datatype '") +
                                         valueTypeName(v) + "' to '" + wireTypeName(type) +
                                         "' is not allowed.");
}

// The offending value is quoted through coerceText, which throws no EncodeError of its own and so
// cannot lead back here.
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

// False for blank text, trailing characters ("12abc"), a result out of range ("1e400"), and "inf"
// or "nan", which strtod itself would accept. errno is cleared first because strtod sets it on a
// range error but never resets it.
bool parseWholeDouble(const std::string& s, double& out) {
  std::string t = trimmed(s);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(t.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(out);
}

// Fifteen digits give the short form people expect, and 17 are used only when the short form does
// not read back as the same double. So 0.1 prints as "0.1", while 0.1 + 0.2 fails the check as
// "0.3" and prints as "0.30000000000000004".
std::string formatDouble(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  if (std::strtod(buf, nullptr) != d) std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

std::string formatDateTime(const DateTime& dt) {
  // Civil date from days since 1900-01-01 (proleptic Gregorian).
  constexpr int64_t DAYS_1900_TO_1970 = 25567;
  // Years are counted from 1 March here, which puts the leap day last. Day 0 gives z = 693901, era
  // 4, doe 109513, yoe 299, doy 306 and mp 10, hence 1 January of March-based year 1899, which the
  // last step turns into 1900-01-01.
  int64_t z = static_cast<int64_t>(dt.days) - DAYS_1900_TO_1970 + 719468;  // days since 0000-03-01
  // Division truncates toward zero, so a negative z is shifted first to land in the era below it.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so their calendar year is one higher.
  if (m <= 2) ++y;
  // Ticks become milliseconds rounded to the nearest: 1, 2 and 3 ticks give 3, 7 and 10 ms.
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

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Integers are range-checked directly and never pass through a double. Floats, numerics and text
// share the double path below.
int64_t coerceInteger(const Value& v, WireType type, int64_t lo, int64_t hi) {
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (*i < lo || *i > hi) overflow(v, type);
    return *i;
  }
  double d = 0;
  if (const auto* f = std::get_if<double>(&v)) {
    d = *f;
  } else if (const auto* n = std::get_if<Numeric>(&v)) {
    d = std::strtod(n->text.c_str(), nullptr);
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    if (!parseWholeDouble(*s, d)) badText(*s, type);
  } else {
    notAllowed(v, type);
  }
  if (!std::isfinite(d)) overflow(v, type);
  // The range is tested after truncation, so with a limit of 255 the value 255.9 is accepted as
  // 255 and 256.0 overflows.
  double t = std::trunc(d);
  if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) overflow(v, type);
  return static_cast<int64_t>(t);
}

double coerceDouble(const Value& v, WireType type) {
  if (const auto* f = std::get_if<double>(&v)) return *f;
  if (const auto* n = std::get_if<Numeric>(&v)) return std::strtod(n->text.c_str(), nullptr);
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
  // The days must be carried before this line discards them: 25,920,300 ticks become one more day
  // and 300 ticks, which is one second past midnight.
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
    case 5:
      return std::get<Numeric>(v).text;
    default:
      return std::string();
  }
}

}  // namespace dbs::tds

namespace dbs::tds {

size_t numericBytes(int precision) {
  // The fewest bytes that hold 10^precision - 1, as the client library sizes them.
  static const unsigned char BYTES[] = {0,  1,  1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  5,
                                        6,  6,  7,  7,  8,  8,  8,  9,  9,  10, 10, 10, 11,
                                        11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16};
  // Clamping keeps the index inside the table, whose last entry is for precision 38.
  if (precision < 1) precision = 1;
  if (precision > 38) precision = 38;
  return BYTES[precision];
}

// Every accepted kind is first written as decimal text, then parsed once into digits without a
// point. For example, "-12.5" with precision 5 and scale 2 becomes the digits 1250, sent as
// negative with the magnitude bytes 00 04 E2.
NumericBytes coerceNumeric(const Value& v, WireType type, int precision, int scale) {
  std::string text;
  if (const auto* n = std::get_if<Numeric>(&v)) {
    text = n->text;
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    text = std::to_string(*i);
  } else if (const auto* f = std::get_if<double>(&v)) {
    // Infinity and NaN have no digits, so they are reported as overflow before formatting.
    if (!std::isfinite(*f)) overflow(v, type);
    // The largest double has 309 whole digits, which leaves ample room for a sign, a point and the
    // fraction.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", scale, *f);
    text = buf;
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    text = trimmed(*s);
  } else {
    notAllowed(v, type);
  }
  NumericBytes r;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) r.negative = text[i++] == '-';
  std::string whole, fraction;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) whole += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      fraction += text[i++];
  }
  // Leftover characters, including an exponent as in "1e3", are a syntax error. Either side of the
  // point may be empty, but not both, so "5." and ".5" pass and "." does not.
  if (i != text.size() || (whole.empty() && fraction.empty())) badText(text, type);
  // Digits beyond the scale are cut, as the value was already rounded where it was made.
  fraction.resize(static_cast<size_t>(scale), '0');
  std::string digits = whole + fraction;
  // Leading zeros go before the precision check, so they never count as digits of the value.
  size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string() : digits.substr(nz);
  if (digits.size() > static_cast<size_t>(precision)) overflow(v, type);
  // Zero is sent without a sign, also when "-0.001" was cut to nothing by the scale.
  if (digits.empty()) r.negative = false;
  // Decimal digits to a big-endian base-256 number: repeated multiply-and-add.
  std::string magnitude(numericBytes(precision), '\0');
  for (char d : digits) {
    unsigned carry = static_cast<unsigned>(d - '0');
    // The last byte is the least significant, so the carry runs toward the front. It never exceeds
    // 9, as 255 * 10 + 9 = 2559 and 2559 >> 8 is 9.
    for (size_t k = magnitude.size(); k-- > 0;) {
      unsigned x = static_cast<unsigned char>(magnitude[k]) * 10u + carry;
      magnitude[k] = static_cast<char>(x & 0xff);
      carry = x >> 8;
    }
    // For precisions up to 38 the digit count already guarantees a fit; a larger precision still
    // gets 16 bytes, and this catches what they cannot hold.
    if (carry) overflow(v, type);
  }
  r.magnitude = magnitude;
  return r;
}

}  // namespace dbs::tds
