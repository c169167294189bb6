#include "ResultReader.h"

#include <algorithm>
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
  bool text = false, blob = false, real = false, integer = false, wide = false, null = false;
  size_t maxLen = 0;
};

// Sets v to the bytes [p, p + n), reusing the string it already holds.
void setText(Value& v, const char* p, size_t n) {
  if (auto* s = std::get_if<std::string>(&v))
    s->assign(p, n);
  else
    v.emplace<std::string>(p, n);
}

// Sets v to the bytes of a TEXT or BLOB value; returns their length.
size_t setBytes(Value& v, sqlite3_value* value, int type) {
  const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                      : sqlite3_value_blob(value);
  const size_t len = static_cast<size_t>(sqlite3_value_bytes(value));
  setText(v, p ? static_cast<const char*>(p) : "", len);
  return len;
}

// Column k of the current row of `stmt` into `v`, in place. The connection is used by
// one thread at a time, so the column's unprotected value is read as it is: every
// sqlite3_column_* call would look the column up again. Returns the SQLite type.
int fetchValue(sqlite3_stmt* stmt, size_t k, Value& v, Seen* s) {
  sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(k));
  const int type = sqlite3_value_type(value);
  switch (type) {
    case SQLITE_INTEGER: {
      int64_t i = sqlite3_value_int64(value);
      if (s) {
        s->integer = true;
        if (i < -2147483648LL || i > 2147483647LL) s->wide = true;
      }
      v = i;
      break;
    }
    case SQLITE_FLOAT:
      if (s) s->real = true;
      v = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const size_t len = setBytes(v, value, type);
      if (s) {
        (type == SQLITE_TEXT ? s->text : s->blob) = true;
        s->maxLen = std::max(s->maxLen, len);
      }
      break;
    }
    default:
      if (s) s->null = true;
      v = std::monostate();
  }
  return type;
}

// The current row of `stmt` into `row` (n values), in place.
void fetch(sqlite3_stmt* stmt, Row& row, std::vector<Seen>* seen) {
  for (size_t k = 0; k < row.size(); ++k) fetchValue(stmt, k, row[k], seen ? &(*seen)[k] : nullptr);
}

// What a row holds, and about as much again for its encoded form.
size_t costOf(const Row& row) {
  size_t cost = sizeof(Row) + 2 * row.size() * sizeof(Value);
  for (const Value& v : row)
    if (auto t = std::get_if<std::string>(&v)) cost += 2 * t->size();
  return cost;
}

[[noreturn]] void tooMuch(size_t limit) {
  throw SqlError(701, 17,
                 "The rows this statement holds exceed the server's limit of " +
                     std::to_string(limit >> 20) +
                     " MiB per session; select fewer rows or columns.");
}

void convertValue(const Value& raw, const ColumnType& type, const std::string& column, Value& out) {
  if (std::holds_alternative<std::monostate>(raw)) {
    out = std::monostate();
    return;
  }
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
      if (type.wire == WireType::Bit) {
        out = int64_t(v != 0 ? 1 : 0);
        return;
      }
      if (v < lo || v > hi) throw SqlError(3606, 16, "Arithmetic overflow occurred.");
      out = v;
      return;
    }
    case WireType::Real:
    case WireType::Float8:
      if (auto i = std::get_if<int64_t>(&raw))
        out = static_cast<double>(*i);
      else if (auto d = std::get_if<double>(&raw))
        out = *d;
      else
        out = std::strtod(std::get<std::string>(raw).c_str(), nullptr);
      return;
    case WireType::DateTime:
    case WireType::SmallDateTime: {
      const std::string* s = std::get_if<std::string>(&raw);
      auto v = s ? DateTimeText::fromStored(*s) : std::nullopt;
      if (!v)
        throw SqlError(249, 16, "Column '" + column + "' holds a value that is not a date-time.");
      CivilDateTime r = DateTimeText::rounded(*v, type.wire == WireType::SmallDateTime);
      out = DateTimeText::toWire(r);
      return;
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
      out = Numeric{std::move(text)};
      return;
    }
    case WireType::Char:
    case WireType::Binary: {
      // Stored without their padding, which a real server always sends.
      convertValue(raw, ColumnType::of(WireType::VarChar, type.size), column, out);
      std::string& s = std::get<std::string>(out);
      if (s.size() < type.size)
        s.append(type.size - s.size(), type.wire == WireType::Char ? ' ' : '\0');
      return;
    }
    case WireType::VarChar:
    case WireType::LongChar:
    case WireType::Text:
    case WireType::Image:
    case WireType::VarBinary: {
      char buf[40];
      int len = 0;
      if (auto i = std::get_if<int64_t>(&raw))
        len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*i));
      else if (auto d = std::get_if<double>(&raw))
        len = std::snprintf(buf, sizeof buf, "%.15g", *d);
      if (len > 0)
        setText(out, buf, static_cast<size_t>(len));
      else if (auto t = std::get_if<std::string>(&raw))
        setText(out, t->data(), t->size());
      else
        out = raw;
      return;
    }
  }
  out = raw;
}

// Whether convertValue hands text over unchanged for this type: character and binary
// columns that carry it as it is. Such a value is moved, not copied.
bool carriesTextAsIs(const ColumnType& type) {
  switch (type.wire) {
    case WireType::VarChar:
    case WireType::LongChar:
    case WireType::Text:
    case WireType::Image:
    case WireType::VarBinary:
      return true;
    default:
      return false;
  }
}

bool passesAsIs(const Value& raw, const ColumnType& type) {
  return carriesTextAsIs(type) && std::holds_alternative<std::string>(raw);
}

// The current row of `stmt` for conversion into `row`: text that passes as it is goes
// there straight, other values into `raw`, whose buffers are reused; `asIs[k]` says
// which. Returns what costOf() gives for the row as read.
size_t fetchForConversion(sqlite3_stmt* stmt, const std::vector<ColumnType>& types, Row& raw,
                          Row& row, std::vector<char>& asIs) {
  size_t cost = sizeof(Row) + 2 * row.size() * sizeof(Value);
  for (size_t k = 0; k < row.size(); ++k) {
    asIs[k] = 0;
    if (carriesTextAsIs(types[k])) {
      sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(k));
      const int type = sqlite3_value_type(value);
      if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        cost += 2 * setBytes(row[k], value, type);
        asIs[k] = 1;
        continue;
      }
    }
    fetchValue(stmt, k, raw[k], nullptr);
    if (auto t = std::get_if<std::string>(&raw[k])) cost += 2 * t->size();
  }
  return cost;
}

ColumnType inferred(const Seen& s) {
  if (s.text) return ColumnType::chars(static_cast<uint32_t>(s.maxLen));
  if (s.blob) return ColumnType::bytes(static_cast<uint32_t>(s.maxLen));
  if (s.real || s.wide) return ColumnType::of(WireType::Float8, 8);
  if (s.integer) return ColumnType::of(WireType::Int4, 4);
  return ColumnType::chars(255);
}

// Each column's type and its description, from the hints, the table it comes from or
// the values seen.
std::vector<ColumnType> settle(sqlite3_stmt* stmt, const std::vector<ResultColumn>& hints,
                               Catalogue& catalogue, const std::vector<Seen>& seen,
                               std::vector<Column>& columns) {
  columns.clear();
  std::vector<ColumnType> types;
  for (size_t k = 0; k < seen.size(); ++k) {
    const int i = static_cast<int>(k);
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
    columns.push_back(col);
  }
  return types;
}

// The format of a column whose later values are not known yet: the N form of every
// type that has one (a NULL can come from any outer join), a BIT that held a NULL as
// a nullable 1-byte integer, and a varying character or binary column at the 255
// bytes its format carries at most. Char, binary and long character columns keep the
// size they have: it pads, or it is what clients size their buffers by.
void fixForStreaming(Column& col, const Seen& seen) {
  if (col.type == WireType::Bit) {
    col.nullable = seen.null;
    if (seen.null) {
      col.type = WireType::Int1;
      col.size = 1;
    }
    return;
  }
  col.nullable = true;
  if (col.type == WireType::VarChar || col.type == WireType::VarBinary) col.size = 255;
}

// Refuses a streamed value that its column's fixed format cannot carry.
void checkFits(const Value& v, const Column& col, int64_t rowNumber) {
  const char* why = nullptr;
  if (std::holds_alternative<std::monostate>(v)) {
    if (!col.nullable) why = "a NULL";
  } else if (auto s = std::get_if<std::string>(&v)) {
    const bool sized = col.type == WireType::VarChar || col.type == WireType::Char ||
                       col.type == WireType::Binary || col.type == WireType::VarBinary ||
                       col.type == WireType::LongChar;
    if (sized && s->size() > col.size) why = "a value longer than the column's size";
  }
  if (why)
    throw SqlError(7000, 16,
                   "Row " + std::to_string(rowNumber) + " of column '" + col.name + "' holds " +
                       why + ", which the format fixed after the first " +
                       std::to_string(ResultReader::LOOKAHEAD_ROWS) +
                       " rows cannot carry; select it converted to text, or fewer rows.");
}

}  // namespace

void ResultReader::read(sqlite3_stmt* stmt, const std::vector<ResultColumn>& hints,
                        Catalogue& catalogue, size_t& budget, StatementResult& out,
                        ResultSink* sink) {
  const size_t n = static_cast<size_t>(sqlite3_column_count(stmt));
  std::vector<Seen> seen(n);
  std::vector<Row> ahead;
  const size_t limit = budget;
  const size_t aheadLimit = std::min(LOOKAHEAD_BYTES, budget);
  size_t held = 0;
  Row next(n);
  bool more = false;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw SqliteFailure(rc, sqlite3_errmsg(sqlite3_db_handle(stmt)));
    fetch(stmt, next, &seen);
    const size_t cost = costOf(next);
    if (sink && (ahead.size() >= LOOKAHEAD_ROWS || held + cost > aheadLimit)) {
      more = true;
      break;
    }
    if (cost > budget) tooMuch(limit);
    budget -= cost;
    held += cost;
    ahead.push_back(std::move(next));
    next = Row(n);
  }
  out.hasRows = true;
  std::vector<ColumnType> types = settle(stmt, hints, catalogue, seen, out.columns);
  if (!more) {
    for (auto& row : ahead) {
      for (size_t k = 0; k < n; ++k) {
        if (passesAsIs(row[k], types[k])) continue;
        Value v;
        convertValue(row[k], types[k], out.columns[k].name, v);
        row[k] = std::move(v);
      }
    }
    out.rows = std::move(ahead);
    out.countValid = true;
    out.count = static_cast<int64_t>(out.rows.size());
    return;
  }
  for (size_t k = 0; k < n; ++k) fixForStreaming(out.columns[k], seen[k]);
  sink->beginRows(out.columns);
  Row converted(n);
  int64_t count = 0;
  // The rows read ahead: their text values are taken, as the rows are dropped after.
  auto send = [&](Row& row) {
    for (size_t k = 0; k < n; ++k) {
      if (passesAsIs(row[k], types[k]))
        converted[k].swap(row[k]);
      else
        convertValue(row[k], types[k], out.columns[k].name, converted[k]);
      checkFits(converted[k], out.columns[k], count + 1);
    }
    if (!sink->row(converted)) throw SqliteFailure(SQLITE_INTERRUPT, "interrupted");
    ++count;
  };
  for (Row& row : ahead) send(row);
  ahead = std::vector<Row>();
  budget += held;
  // From here one row is held at a time, in buffers that keep their capacity.
  if (costOf(next) > budget) tooMuch(limit);
  send(next);
  std::vector<char> asIs(n);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw SqliteFailure(rc, sqlite3_errmsg(sqlite3_db_handle(stmt)));
    if (fetchForConversion(stmt, types, next, converted, asIs) > budget) tooMuch(limit);
    for (size_t k = 0; k < n; ++k) {
      if (!asIs[k]) convertValue(next[k], types[k], out.columns[k].name, converted[k]);
      checkFits(converted[k], out.columns[k], count + 1);
    }
    if (!sink->row(converted)) throw SqliteFailure(SQLITE_INTERRUPT, "interrupted");
    ++count;
  }
  out.countValid = true;
  out.count = count;
}

}  // namespace dbs
