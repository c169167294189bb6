/*
 * Reads simple SQL literals into typed values and binds such values to the parameters of a
 * prepared statement. A literal that cannot be reproduced exactly yields nullopt, so the caller
 * can tell it from a bound NULL.
 */
#include "BoundValue.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "SqliteHandles.h"

namespace dbs {

std::optional<BoundValue> BoundValue::ofLiteral(const std::string& sql) {
  BoundValue v;
  if (sql == "NULL") return v;
  if (sql.size() >= 2 && sql.front() == '\'' && sql.back() == '\'') {
    v.type = Type::Text;
    // The outer quotes are skipped and each doubled quote yields one, so 'it''s' becomes it's. A
    // lone inner quote, or one that pairs only with the closing quote, means this is not a single
    // literal.
    for (size_t i = 1; i + 1 < sql.size(); ++i) {
      if (sql[i] == '\'') {
        if (sql[i + 1] != '\'' || i + 2 == sql.size()) return std::nullopt;
        ++i;
      }
      v.text += sql[i];
    }
    return v;
  }
  if (sql.empty()) return std::nullopt;
  size_t i = sql[0] == '-' ? 1 : 0;
  // Twenty characters hold a sign and 19 digits, the longest a 64-bit integer needs. A lone minus
  // is refused as well.
  if (i == sql.size() || sql.size() > 20) return std::nullopt;
  for (size_t k = i; k < sql.size(); ++k)
    if (sql[k] < '0' || sql[k] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(sql.c_str(), &end, 10);
  // -9223372036854775808 is the negation of a real in SQLite.
  if (errno == ERANGE || *end != '\0' || n == INT64_MIN) return std::nullopt;
  v.type = Type::Integer;
  v.integer = n;
  return v;
}

void bindValues(sqlite3_stmt* s, const std::vector<BoundValue>& values) {
  // This is the largest parameter index in the statement, so ?1 and ?3 alone need three values.
  // Surplus values are ignored.
  const int n = sqlite3_bind_parameter_count(s);
  if (static_cast<size_t>(n) > values.size())
    throw SqliteFailure(SQLITE_RANGE, "a statement parameter without a value");
  for (int i = 1; i <= n; ++i) {
    const BoundValue& v = values[static_cast<size_t>(i - 1)];
    int rc = SQLITE_OK;
    switch (v.type) {
      case BoundValue::Type::Null:
        rc = sqlite3_bind_null(s, i);
        break;
      case BoundValue::Type::Integer:
        rc = sqlite3_bind_int64(s, i, v.integer);
        break;
      case BoundValue::Type::Text:
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the values must stay
        // alive and unchanged while the statement uses them.
        rc = sqlite3_bind_text(s, i, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) throw SqliteFailure(rc, sqlite3_errstr(rc));
  }
}

}  // namespace dbs
