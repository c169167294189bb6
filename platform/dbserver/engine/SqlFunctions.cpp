/*
 * Implements the dbs_ functions that add T-SQL conversions and arithmetic rules to SQLite.
 * registerAll() binds them to a connection together with one FunctionContext, which ctxOf()
 * fetches back when a function needs the clock or the date order. Functions that take a value give
 * NULL for a NULL one. Failures go through fail(), which packs number and severity into the
 * message text, since a SQLite error raised from a function carries only a string.
 */
#include "SqlFunctions.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "NumericText.h"
#include "SqliteHandles.h"
#include "StoreConversion.h"

namespace dbs {
namespace {

FunctionContext* ctxOf(sqlite3_context* c) {
  return static_cast<FunctionContext*>(sqlite3_user_data(c));
}

// SQLite copies the message, so the local string may go out of scope. Callers return straight
// after this, so that no later result replaces the error.
void fail(sqlite3_context* c, int number, int severity, const std::string& text) {
  std::string m = SqlFunctions::errorText(number, severity, text);
  sqlite3_result_error(c, m.c_str(), static_cast<int>(m.size()));
}

// The text is fetched before the byte count because sqlite3_value_bytes then measures that same
// UTF-8 form. Using the count keeps embedded zero bytes; NULL becomes an empty string.
std::string textOf(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string();
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

void getdate(sqlite3_context* c, int, sqlite3_value**) {
  FunctionContext* fc = ctxOf(c);
  // The clock is read once and reused while nowValid stays set, so repeated calls agree on the
  // time. Whoever owns the context clears the flag when a new reading is wanted.
  if (!fc->nowValid) {
    fc->now = DateTimeText::stored(DateTimeText::now());
    fc->nowValid = true;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy. fc->now can be overwritten later, and the
  // other functions pass local strings that die on return.
  sqlite3_result_text(c, fc->now.c_str(), static_cast<int>(fc->now.size()), SQLITE_TRANSIENT);
}

// dbs_datetime(value, small)
void toDateTime(sqlite3_context* c, int, sqlite3_value** a) {
  // Only text is parsed as a date; numbers and blobs are refused as implicit conversions.
  const int type = sqlite3_value_type(a[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(c);
  if (type != SQLITE_TEXT)
    return fail(c, 257, 16,
                std::string("Implicit conversion from datatype '") +
                    (type == SQLITE_BLOB ? "VARBINARY" : "INT") +
                    "' to 'DATETIME' is not allowed.  Use the CONVERT function to run this query.");
  std::string v = textOf(a[0]);
  auto stored = DateTimeText::toStored(v, ctxOf(c)->dateOrder, sqlite3_value_int(a[1]) != 0);
  if (!stored)
    return fail(c, 249, 16,
                "Syntax error during implicit conversion of VARCHAR value '" + v +
                    "' to a DATETIME field.");
  sqlite3_result_text(c, stored->c_str(), static_cast<int>(stored->size()), SQLITE_TRANSIENT);
}

// dbs_store_char(value, n): cut to n bytes, without trailing blanks.
void storeChar(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string s =
      StoreConversion::storedChars(textOf(a[0]), static_cast<uint32_t>(sqlite3_value_int64(a[1])));
  sqlite3_result_text(c, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// dbs_to_char(value, n)
void toChar(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string s = textOf(a[0]);
  size_t n = static_cast<size_t>(sqlite3_value_int64(a[1]));
  // Cuts by bytes and keeps trailing blanks, unlike dbs_store_char: "abc  " with n = 4 gives "abc
  // ".
  if (s.size() > n) s.resize(n);
  sqlite3_result_text(c, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// dbs_pad_char(value, n): char(n) values are blank-padded to n.
void padChar(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  std::string s = textOf(a[0]);
  size_t n = static_cast<size_t>(sqlite3_value_int64(a[1]));
  // "ab" with n = 4 becomes "ab" plus two blanks; a value already longer than n is left whole.
  if (s.size() < n) s.append(n - s.size(), ' ');
  sqlite3_result_text(c, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// dbs_to_numeric(value, precision, scale): the exact decimal text numeric columns hold.
void toNumeric(sqlite3_context* c, int, sqlite3_value** a) {
  // The type is read first because fetching the text may convert the value, after which its
  // reported type is no longer reliable.
  const int type = sqlite3_value_type(a[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(c);
  const int p = sqlite3_value_int(a[1]), s = sqlite3_value_int(a[2]);
  if (type == SQLITE_BLOB)
    return fail(c, 257, 16,
                "Implicit conversion from datatype 'VARBINARY' to 'NUMERIC' is not allowed.  Use "
                "the CONVERT function to run this query.");
  std::string out;
  const std::string in = textOf(a[0]);
  // Floats are converted from the double itself, as their SQLite text can carry an exponent.
  // Integers and strings go through their text, which keeps every digit.
  NumericText::Status st = type == SQLITE_FLOAT
                               ? NumericText::fromDouble(sqlite3_value_double(a[0]), p, s, out)
                               : NumericText::canonical(in, p, s, out);
  if (st == NumericText::Status::NotANumber)
    return fail(c, 249, 16,
                "Syntax error during conversion of VARCHAR value '" + in + "' to a NUMERIC field.");
  if (st == NumericText::Status::Overflow)
    return fail(c, 247, 16,
                "Arithmetic overflow during conversion of value '" + in + "' to a NUMERIC(" +
                    std::to_string(p) + "," + std::to_string(s) + ") field.");
  sqlite3_result_text(c, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// dbs_dt_format(stored datetime, style)
void dtFormat(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  // Expects the stored form, not free date text, so user input has to pass through dbs_datetime
  // first.
  auto v = DateTimeText::fromStored(textOf(a[0]));
  if (!v)
    return fail(c, 249, 16,
                "Syntax error during conversion of '" + textOf(a[0]) + "' to a DATETIME field.");
  auto s = DateTimeText::format(*v, sqlite3_value_int(a[1]));
  // An empty result means the style is not handled, which is reported as unsupported rather than
  // as bad data.
  if (!s)
    return fail(c, 7000, 16, "Not supported by this server: convert style " + textOf(a[1]) + ".");
  sqlite3_result_text(c, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
}

// dbs_to_int(value, min, max)
void toInt(sqlite3_context* c, int, sqlite3_value** a) {
  const int type = sqlite3_value_type(a[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(c);
  const sqlite3_int64 lo = sqlite3_value_int64(a[1]), hi = sqlite3_value_int64(a[2]);
  double d;
  // Integers are compared as 64-bit values and never pass through a double, which could not hold
  // all of them exactly.
  if (type == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_value_int64(a[0]);
    if (v < lo || v > hi)
      return fail(c, 220, 16,
                  "Arithmetic overflow during explicit conversion of INT value '" +
                      std::to_string(v) + "' to a INT field.");
    return sqlite3_result_int64(c, v);
  }
  if (type == SQLITE_FLOAT) {
    // Fractions are dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
    d = std::trunc(sqlite3_value_double(a[0]));
  } else {
    std::string s = trimmed(textOf(a[0]));
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would look
    // like a failure here.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole string must be consumed, so "12abc" and "1.5" are syntax errors. Blank text needs
    // its own test, as strtoll would return 0 for it.
    if (s.empty() || *end != '\0' || errno == ERANGE)
      return fail(
          c, 249, 16,
          "Syntax error during explicit conversion of VARCHAR value '" + s + "' to a INT field.");
    d = static_cast<double>(v);
    // Readable text outside the bounds falls through to the overflow error: "300" with bounds 0
    // and 255 reports 220, not 249.
    if (v >= lo && v <= hi) return sqlite3_result_int64(c, v);
  }
  // Checked before the cast below, because converting a double that does not fit the integer type
  // is undefined in C++.
  if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
    return fail(c, 220, 16,
                "Arithmetic overflow during explicit conversion of a value to a INT field.");
  sqlite3_result_int64(c, static_cast<sqlite3_int64>(d));
}

// dbs_to_float(value)
void toFloat(sqlite3_context* c, int, sqlite3_value** a) {
  const int type = sqlite3_value_type(a[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(c);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
    return sqlite3_result_double(c, sqlite3_value_double(a[0]));
  std::string s = trimmed(textOf(a[0]));
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // Without the empty test blank text would pass as 0, since strtod stops at once on the
  // terminator.
  if (s.empty() || *end != '\0')
    return fail(
        c, 249, 16,
        "Syntax error during explicit conversion of VARCHAR value '" + s + "' to a FLOAT field.");
  sqlite3_result_double(c, d);
}

// dbs_bit(value): 0 stays 0, anything else is 1.
void toBit(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  // Compared as a double so that 0.5 counts as 1; an integer read would cut it to 0.
  sqlite3_result_int(c, sqlite3_value_double(a[0]) != 0.0 ? 1 : 0);
}

// dbs_nz(divisor): SQLite would give NULL for a division by zero.
void nonZero(sqlite3_context* c, int, sqlite3_value** a) {
  // Wraps the divisor and hands it back unchanged when it is not zero. NULL passes through, so a
  // division by NULL stays NULL.
  const int type = sqlite3_value_type(a[0]);
  if ((type == SQLITE_INTEGER && sqlite3_value_int64(a[0]) == 0) ||
      (type == SQLITE_FLOAT && sqlite3_value_double(a[0]) == 0.0))
    return fail(c, 3607, 16, "Divide by zero occurred.");
  sqlite3_result_value(c, a[0]);
}

// dbs_xor(a, b): T-SQL's ^ on integers; SQLite has no such operator.
void exclusiveOr(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL)
    return sqlite3_result_null(c);
  sqlite3_result_int64(c, sqlite3_value_int64(a[0]) ^ sqlite3_value_int64(a[1]));
}

// dbs_object_id(stored table name)
void objectIdOf(sqlite3_context* c, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(c);
  sqlite3_result_int(c, SqlFunctions::objectId(textOf(a[0])));
}

}  // namespace

// The id is computed from the name alone, so nothing has to be stored and the spelling's case does
// not matter. Unsigned arithmetic wraps by definition, and the final mask keeps 30 bits, so the
// result is never negative.
int SqlFunctions::objectId(const std::string& sqliteName) {
  uint32_t h = 2166136261u;  // FNV-1a over the lower-case name
  for (char ch : sqliteName) {
    h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ch)));
    h *= 16777619u;
  }
  return static_cast<int>(h & 0x3fffffff);
}

std::string SqlFunctions::errorText(int number, int severity, const std::string& text) {
  // Error 3607 becomes "dbs:3607:16:Divide by zero occurred." The text itself may contain colons,
  // so a reader must split at the first three only.
  return "dbs:" + std::to_string(number) + ":" + std::to_string(severity) + ":" + text;
}

// SQLite keeps the raw context pointer and gets no destructor for it. The caller still owns the
// context and must keep it alive as long as the connection can run these functions.
void SqlFunctions::registerAll(sqlite3* db, FunctionContext* context) {
  struct Def {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
  };
  // The argument counts matter: the functions index a[] without looking at argc and rely on SQLite
  // to reject calls with another number of arguments.
  const Def defs[] = {
      {"dbs_getdate", 0, getdate, false},     {"dbs_datetime", 2, toDateTime, true},
      {"dbs_store_char", 2, storeChar, true}, {"dbs_to_char", 2, toChar, true},
      {"dbs_dt_format", 2, dtFormat, true},   {"dbs_to_int", 3, toInt, true},
      {"dbs_to_float", 1, toFloat, true},     {"dbs_bit", 1, toBit, true},
      {"dbs_nz", 1, nonZero, true},           {"dbs_object_id", 1, objectIdOf, true},
      {"dbs_pad_char", 2, padChar, true},     {"dbs_to_numeric", 3, toNumeric, true},
      {"dbs_xor", 2, exclusiveOr, true}};
  for (const auto& d : defs) {
    // dbs_datetime depends on the session's date order, so it is not marked deterministic.
    int flags = SQLITE_UTF8 | ((d.deterministic && d.fn != toDateTime) ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function_v2(db, d.name, d.args, flags, context, d.fn, nullptr, nullptr,
                                        nullptr);
    // Stops at the first failure; functions registered before it stay on the connection.
    if (rc != SQLITE_OK) throw SqliteFailure(rc, sqlite3_errmsg(db));
  }
}

}  // namespace dbs
