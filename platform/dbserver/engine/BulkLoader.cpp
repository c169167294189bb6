/*
 * Prepares bulk rows for SQLite: the constructor turns a table's declared columns into the column
 * list sent to the client and one parameterised INSERT, and bind() then fills that statement's
 * parameters row by row. The column list, the INSERT and the bound parameters share the order of
 * declared_, so value i of a row belongs to parameter i + 1. Nothing is executed here; preparing,
 * stepping and resetting the statement are left to the caller.
 */
#include "BulkLoader.h"

#include <cstdio>

#include "DateTimeText.h"
#include "NumericText.h"
#include "SqlError.h"
#include "SqliteHandles.h"
#include "StoreConversion.h"

namespace dbs {
namespace {

SqlError badValue(const CatalogueColumn& c) {
  return SqlError(
      257, 16,
      "Bulk copy: a value for column '" + c.name + "' cannot be converted to " + c.decl.sql + ".");
}

// A value that is none of these four kinds, such as a null, comes out as an empty string.
std::string textOf(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto n = std::get_if<Numeric>(&v)) return n->text;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[40];
    // Seventeen significant digits are enough to read the same double back; 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  return std::string();
}

}  // namespace

BulkLoader::BulkLoader(const TableInfo& table) : declared_(table.columns) {
  if (table.isView || table.sqliteName == Catalogue::SYSPROCESSES)
    throw SqlError::unsupported("bulk copy into " + table.name);
  std::string names, params;
  for (size_t i = 0; i < declared_.size(); ++i) {
    const ColumnType& t = declared_[i].decl.type;
    Column c;
    c.name = declared_[i].name;
    c.type = t.wire;
    c.size = t.size;
    c.nullable = t.nullable;
    c.precision = t.precision;
    c.scale = t.scale;
    columns_.push_back(c);
    names += (i ? ", " : "") + quoteName(c.name);
    params += (i ? ", ?" : "?");
  }
  insertSql_ =
      "INSERT INTO " + quoteName(table.sqliteName) + " (" + names + ") VALUES (" + params + ")";
}

void BulkLoader::bind(sqlite3_stmt* s, const Row& row) const {
  // Checked before anything is bound, because the loop indexes declared_ by the row's positions.
  if (row.size() != declared_.size())
    throw SqlError(4801, 16, "Bulk copy: a row has a different number of values than the table.");
  for (size_t i = 0; i < row.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const Value& v = row[i];
    const CatalogueColumn& c = declared_[i];
    const ColumnType& t = c.decl.type;
    // Nulls are settled first, so the type branches below can take a missing alternative as a
    // wrong kind of value. A throw from here on leaves the earlier parameters bound, so the
    // statement must not be stepped afterwards.
    if (std::holds_alternative<std::monostate>(v)) {
      if (!t.nullable)
        throw SqlError(
            233, 16, "The column " + c.name + " in table does not allow null values (bulk copy).");
      sqlite3_bind_null(s, k);
    } else if (t.isInteger()) {
      auto iv = std::get_if<int64_t>(&v);
      if (!iv) throw badValue(c);
      // A bit holds 0 or 1, so any other integer, such as 5, is bound as 1.
      sqlite3_bind_int64(s, k, t.wire == WireType::Bit ? (*iv != 0) : *iv);
    } else if (t.isFloat()) {
      if (auto d = std::get_if<double>(&v))
        sqlite3_bind_double(s, k, *d);
      else if (auto iv = std::get_if<int64_t>(&v))
        sqlite3_bind_double(s, k, static_cast<double>(*iv));
      else
        throw badValue(c);
    } else if (t.isDateTime()) {
      auto dt = std::get_if<DateTime>(&v);
      if (!dt) throw badValue(c);
      CivilDateTime cv =
          DateTimeText::rounded(DateTimeText::fromWire(*dt), t.wire == WireType::SmallDateTime);
      std::string text = DateTimeText::stored(cv);
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because text dies at
      // the end of this branch.
      sqlite3_bind_text(s, k, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (t.isExact()) {
      std::string text;
      if (NumericText::canonical(textOf(v), t.precision, t.scale, text) != NumericText::Status::Ok)
        throw badValue(c);
      sqlite3_bind_text(s, k, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (t.isBinary()) {
      const std::string* b = std::get_if<std::string>(&v);
      if (!b) throw badValue(c);
      sqlite3_bind_blob(s, k, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    } else {
      std::string text = textOf(v);
      if (t.wire != WireType::Text) text = StoreConversion::storedChars(text, t.size);
      sqlite3_bind_text(s, k, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
}

}  // namespace dbs
