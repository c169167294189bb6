/*
 * Works on decimal digits held as strings, so digits beyond a double's precision survive. Text is
 * split into a sign, whole digits and fraction digits without outer zeros; canonical rounds and
 * pads these parts, while compare orders them and also serves as the SQLite collation.
 */
#include "NumericText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "SqliteHandles.h"

namespace dbs {
namespace {

struct Parts {
  bool negative = false;
  std::string whole;     // without leading zeros
  std::string fraction;  // without trailing zeros
};

bool parse(const std::string& in, Parts& p) {
  size_t i = 0, n = in.size();
  while (i < n && std::isspace(static_cast<unsigned char>(in[i]))) ++i;
  while (n > i && std::isspace(static_cast<unsigned char>(in[n - 1]))) --n;
  if (i < n && (in[i] == '-' || in[i] == '+')) p.negative = in[i++] == '-';
  std::string digits;
  // Number of digits before the decimal point, -1 until one is seen. An exponent shifts it, even
  // below zero: 1.5e-3 gives digits 15 and point -2, so two zeros go in front and the fraction
  // becomes 0015.
  long point = -1;
  for (; i < n && (std::isdigit(static_cast<unsigned char>(in[i])) || in[i] == '.'); ++i) {
    if (in[i] == '.') {
      if (point >= 0) return false;
      point = static_cast<long>(digits.size());
    } else {
      digits += in[i];
    }
  }
  if (digits.empty()) return false;
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < n && (in[i] == 'e' || in[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (in[i] == '-' || in[i] == '+')) minus = in[i++] == '-';
    if (i == n) return false;
    long exp = 0;
    for (; i < n && std::isdigit(static_cast<unsigned char>(in[i])); ++i) {
      exp = exp * 10 + (in[i] - '0');
      // Checked at each digit, so exp cannot overflow and the zeros added below stay few.
      if (exp > 400) return false;
    }
    point += minus ? -exp : exp;
  }
  if (i != n) return false;
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  if (point > static_cast<long>(digits.size())) digits.append(point - digits.size(), '0');
  p.whole = digits.substr(0, static_cast<size_t>(point));
  p.fraction = digits.substr(static_cast<size_t>(point));
  // For all zeros the search returns npos, and the minimum then erases the whole string.
  p.whole.erase(0, std::min(p.whole.find_first_not_of('0'), p.whole.size()));
  while (!p.fraction.empty() && p.fraction.back() == '0') p.fraction.pop_back();
  // Zero drops its sign so that -0 and 0 compare equal.
  if (p.whole.empty() && p.fraction.empty()) p.negative = false;
  return true;
}

// Adds one unit in the last place of a string of decimal digits; true on a carry out.
bool increment(std::string& digits) {
  for (size_t k = digits.size(); k-- > 0;) {
    if (digits[k] != '9') {
      ++digits[k];
      return false;
    }
    digits[k] = '0';
  }
  return true;
}

int collate(void*, int la, const void* a, int lb, const void* b) {
  return NumericText::compare(std::string(static_cast<const char*>(a), static_cast<size_t>(la)),
                              std::string(static_cast<const char*>(b), static_cast<size_t>(lb)));
}

}  // namespace

NumericText::Status NumericText::canonical(const std::string& in, int precision, int scale,
                                           std::string& out) {
  Parts p;
  if (!parse(in, p)) return Status::NotANumber;
  std::string whole = p.whole, fraction = p.fraction;
  const size_t s = static_cast<size_t>(scale);
  // The first dropped digit alone decides. At scale 2, 9.995 keeps 99, which rounds to 00 with a
  // carry, and the whole part 9 becomes 10. At scale 0 the empty fraction carries at once.
  const bool roundUp = fraction.size() > s && fraction[s] >= '5';
  fraction.resize(s, '0');
  if (roundUp && increment(fraction)) {
    if (whole.empty()) whole = "0";
    if (increment(whole)) whole.insert(0, "1");
  }
  // Tested after rounding, which can add a digit: 99.995 as numeric(4,2) becomes 100.00, five
  // digits, and overflows.
  if (whole.size() + s > static_cast<size_t>(precision) &&
      whole.find_first_not_of('0') != std::string::npos)
    return Status::Overflow;
  if (whole.empty()) whole = "0";
  // A negative value can round to zero: -0.004 at scale 2 is stored as 0.00.
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  out = (p.negative && !zero ? "-" : "") + whole + (s ? "." + fraction : std::string());
  return Status::Ok;
}

NumericText::Status NumericText::fromDouble(double d, int precision, int scale, std::string& out) {
  if (!std::isfinite(d)) return Status::Overflow;
  char buf[64];
  // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return canonical(buf, precision, scale, out);
}

int NumericText::compare(const std::string& a, const std::string& b) {
  Parts x, y;
  if (!parse(a, x) || !parse(b, y)) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int magnitude = 0;
  // Without leading zeros, the longer whole part is the larger. Fractions align at the point, so
  // plain string order works: 5 sorts after 45, as 0.5 exceeds 0.45.
  if (x.whole.size() != y.whole.size()) {
    magnitude = x.whole.size() < y.whole.size() ? -1 : 1;
  } else if (int c = x.whole.compare(y.whole)) {
    magnitude = c < 0 ? -1 : 1;
  } else if (int f = x.fraction.compare(y.fraction)) {
    magnitude = f < 0 ? -1 : 1;
  }
  return x.negative ? -magnitude : magnitude;
}

void NumericText::registerCollation(sqlite3* db) {
  // SQLite keeps collations per connection, so each connection that uses this one needs its own
  // registration.
  int rc = sqlite3_create_collation_v2(db, COLLATION, SQLITE_UTF8, nullptr, collate, nullptr);
  if (rc != SQLITE_OK) throw SqliteFailure(rc, sqlite3_errmsg(db));
}

}  // namespace dbs
