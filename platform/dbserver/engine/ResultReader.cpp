#include "ResultReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DateTimeText.h"
#include "NumericText.h"
#include "SqlError.h"
#include "SqliteHandles.h"

namespace dbs {
namespace {

// What the values of one column turned out to be.
struct Seen {
  bool text = false, blob = false, real = false, integer = false, wide = false;
  size_t maxLen = 0;
};

std::string realText(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

Value convertValue(const Value& raw, const ColumnType& type, const std::string& column) {
  if (std::holds_alternative<std::monostate>(raw)) return raw;
  switch (type.wire) {
    case WireType::Int1:
    case WireType::Int2:
    case WireType::Int4:
    case WireType::Bit: {
      int64_t v;
      if (auto i = std::get_if<int64_t>(&raw)) {
        v = *i;
      } else if (auto d = std::get_if<double>(&raw)) {
        v = static_cast<int64_t>(std::trunc(*d));
      } else {
        const std::string& s = std::get<std::string>(raw);
        char* end = nullptr;
        double parsed = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0')
          throw SqlError(257, 16,
                         "The value '" + s + "' of column '" + column + "' is not a number.");
        v = static_cast<int64_t>(std::trunc(parsed));
      }
      int64_t lo = -2147483648LL, hi = 2147483647LL;
      if (type.wire == WireType::Int2) lo = -32768, hi = 32767;
      if (type.wire == WireType::Int1) lo = 0, hi = 255;
      if (type.wire == WireType::Bit) return Value(int64_t(v != 0 ? 1 : 0));
      if (v < lo || v > hi) throw SqlError(3606, 16, "Arithmetic overflow occurred.");
      return Value(v);
    }
    case WireType::Real:
    case WireType::Float8:
      if (auto i = std::get_if<int64_t>(&raw)) return Value(static_cast<double>(*i));
      if (auto d = std::get_if<double>(&raw)) return Value(*d);
      return Value(std::strtod(std::get<std::string>(raw).c_str(), nullptr));
    case WireType::DateTime:
    case WireType::SmallDateTime: {
      const std::string* s = std::get_if<std::string>(&raw);
      auto v = s ? DateTimeText::fromStored(*s) : std::nullopt;
      if (!v)
        throw SqlError(249, 16, "Column '" + column + "' holds a value that is not a date-time.");
      CivilDateTime r = DateTimeText::rounded(*v, type.wire == WireType::SmallDateTime);
      return Value(DateTimeText::toWire(r));
    }
    case WireType::Numeric:
    case WireType::Decimal: {
      std::string text;
      NumericText::Status st;
      if (auto i = std::get_if<int64_t>(&raw))
        st = NumericText::canonical(std::to_string(*i), type.precision, type.scale, text);
      else if (auto d = std::get_if<double>(&raw))
        st = NumericText::fromDouble(*d, type.precision, type.scale, text);
      else
        st = NumericText::canonical(std::get<std::string>(raw), type.precision, type.scale, text);
      if (st == NumericText::Status::NotANumber)
        throw SqlError(257, 16,
                       "The value '" + std::get<std::string>(raw) + "' of column '" + column +
                           "' is not a number.");
      if (st == NumericText::Status::Overflow)
        throw SqlError(3606, 16, "Arithmetic overflow occurred.");
      return Value(Numeric{text});
    }
    case WireType::Char:
    case WireType::Binary: {
      // Stored without their padding, which a real server always sends.
      Value v = convertValue(raw, ColumnType::of(WireType::VarChar, type.size), column);
      std::string& s = std::get<std::string>(v);
      if (s.size() < type.size)
        s.append(type.size - s.size(), type.wire == WireType::Char ? ' ' : '\0');
      return v;
    }
    case WireType::VarChar:
    case WireType::LongChar:
    case WireType::Text:
    case WireType::Image:
    case WireType::VarBinary:
      if (auto i = std::get_if<int64_t>(&raw)) return Value(std::to_string(*i));
      if (auto d = std::get_if<double>(&raw)) return Value(realText(*d));
      return raw;
  }
  return raw;
}

ColumnType inferred(const Seen& s) {
  if (s.text) return ColumnType::chars(static_cast<uint32_t>(s.maxLen));
  if (s.blob) return ColumnType::bytes(static_cast<uint32_t>(s.maxLen));
  if (s.real || s.wide) return ColumnType::of(WireType::Float8, 8);
  if (s.integer) return ColumnType::of(WireType::Int4, 4);
  return ColumnType::chars(255);
}

}  // namespace

void ResultReader::read(sqlite3_stmt* stmt, const std::vector<ResultColumn>& hints,
                        Catalogue& catalogue, size_t& budget, StatementResult& out) {
  const int n = sqlite3_column_count(stmt);
  std::vector<Seen> seen(static_cast<size_t>(n));
  std::vector<Row> raw;
  const size_t limit = budget;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw SqliteFailure(rc, sqlite3_errmsg(sqlite3_db_handle(stmt)));
    Row row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      Seen& s = seen[static_cast<size_t>(i)];
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: {
          int64_t v = sqlite3_column_int64(stmt, i);
          s.integer = true;
          if (v < -2147483648LL || v > 2147483647LL) s.wide = true;
          row.emplace_back(v);
          break;
        }
        case SQLITE_FLOAT:
          s.real = true;
          row.emplace_back(sqlite3_column_double(stmt, i));
          break;
        case SQLITE_TEXT: {
          std::string v = sqliteText(stmt, i);
          s.text = true;
          if (v.size() > s.maxLen) s.maxLen = v.size();
          row.emplace_back(std::move(v));
          break;
        }
        case SQLITE_BLOB: {
          const void* p = sqlite3_column_blob(stmt, i);
          size_t len = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
          s.blob = true;
          if (len > s.maxLen) s.maxLen = len;
          row.emplace_back(std::string(static_cast<const char*>(p), len));
          break;
        }
        default:
          row.emplace_back(std::monostate());
      }
    }
    // What the row holds, and about as much again for its encoded form.
    size_t cost = sizeof(Row) + 2 * static_cast<size_t>(n) * sizeof(Value);
    for (const Value& v : row)
      if (auto t = std::get_if<std::string>(&v)) cost += 2 * t->size();
    if (cost > budget)
      throw SqlError(701, 17,
                     "The result of this batch exceeds the server's limit of " +
                         std::to_string(limit >> 20) +
                         " MiB held per session; select fewer rows or columns.");
    budget -= cost;
    raw.push_back(std::move(row));
  }
  out.hasRows = true;
  out.columns.clear();
  std::vector<ColumnType> types;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    Column col;
    std::optional<ColumnType> type;
    if (k < hints.size()) {
      col.name = hints[k].name;
      type = hints[k].type;
    } else {
      const char* name = sqlite3_column_name(stmt, i);
      col.name = name ? name : "";
    }
    if (!type) {
      const char* table = sqlite3_column_table_name(stmt, i);
      const char* origin = sqlite3_column_origin_name(stmt, i);
      if (table && origin) {
        if (const TableInfo* info = catalogue.find(table)) {
          int idx = info->find(origin);
          if (idx >= 0) type = info->columns[static_cast<size_t>(idx)].decl.type;
        }
      }
    }
    if (!type) type = inferred(seen[k]);
    // Character and binary columns must be wide enough for what they carry.
    if (type->isChar() || type->isBinary()) {
      if (seen[k].maxLen > type->size) type->size = static_cast<uint32_t>(seen[k].maxLen);
      if (type->wire == WireType::VarChar && type->size > 255) type->wire = WireType::LongChar;
    }
    if (type->wire == WireType::Char && type->size > 255) type->wire = WireType::LongChar;
    if ((type->wire == WireType::Binary || type->wire == WireType::VarBinary) && type->size > 255)
      type->wire = WireType::Image;
    col.type = type->wire;
    col.size = type->size;
    col.nullable = type->nullable;
    col.precision = type->precision;
    col.scale = type->scale;
    types.push_back(*type);
    out.columns.push_back(col);
  }
  for (auto& row : raw) {
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      row[k] = convertValue(row[k], types[k], out.columns[k].name);
    }
  }
  out.rows = std::move(raw);
  out.countValid = true;
  out.count = static_cast<int64_t>(out.rows.size());
}

}  // namespace dbs
