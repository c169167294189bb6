// A value bound to a statement parameter in place of the literal it came from.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbs {

struct BoundValue {
  enum class Type { Null, Integer, Text };
  Type type = Type::Null;
  int64_t integer = 0;
  std::string text;

  // The value a SQLite literal evaluates to, when binding it gives exactly that:
  // 'text', NULL, or an integer that fits 64 bits (larger ones SQLite reads as real).
  static std::optional<BoundValue> ofLiteral(const std::string& sql);
};

// Binds ?1..?n of the statement from the values (?N is values[N-1]); throws
// SqliteFailure.
void bindValues(sqlite3_stmt* s, const std::vector<BoundValue>& values);

}  // namespace dbs
