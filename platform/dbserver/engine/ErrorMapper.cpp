/*
 * Picks a numbered server error for a failed SQLite call, going from the most exact evidence to
 * the least. Extended constraint codes are settled first, then the primary code, and only a plain
 * SQLITE_ERROR is told apart by its English text. The helpers take that text to pieces to recover
 * table, column and constraint names, so they depend on SQLite's wording. Nothing is kept between
 * calls, and the catalogue is consulted only to name a unique index. A failure that matches no
 * rule becomes message 7000 with SQLite's own text in it.
 */
#include "ErrorMapper.h"

#include <cstdlib>
#include <vector>

#include "NestingLimit.h"

namespace dbs {
namespace {

bool startsWith(const std::string& s, const char* p) {
  return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

// "db.table.column" -> ("db.table", "column")
std::pair<std::string, std::string> splitColumn(const std::string& qualified) {
  // The split is at the last dot because the table part has a dot of its own: "shop.orders.id"
  // gives "shop.orders" and "id".
  size_t dot = qualified.rfind('.');
  if (dot == std::string::npos) return {std::string(), qualified};
  return {qualified.substr(0, dot), qualified.substr(dot + 1)};
}

std::string shortTable(const std::string& sqliteName) {
  // The first dot ends the database prefix, so "shop.orders" becomes "orders".
  size_t dot = sqliteName.find('.');
  return dot == std::string::npos ? sqliteName : sqliteName.substr(dot + 1);
}

// "db.t" as T-SQL writes it: "db..t"
std::string written(const std::string& sqliteName) {
  size_t dot = sqliteName.find('.');
  return dot == std::string::npos ? sqliteName
                                  : sqliteName.substr(0, dot) + ".." + sqliteName.substr(dot + 1);
}

// The text after "<kind> failed: " (or after the first ": "), where SQLite names
// the table and columns of a constraint.
std::string detail(const std::string& m) {
  size_t colon = m.find(": ");
  // With no ": " in the text the result is empty, and the callers go on with empty names instead
  // of failing.
  return colon == std::string::npos ? std::string() : m.substr(colon + 2);
}

SqlError uniqueViolation(const std::string& list, Catalogue& catalogue, bool creatingIndex) {
  // While an index is being built there is no offending new row to report, so the column list is
  // not even parsed.
  if (creatingIndex) return SqlError(1505, 16, "Create unique index aborted on duplicate key.");
  std::vector<std::string> cols;
  std::string table;
  // Walks a list such as "shop.orders.id, shop.orders.line", collecting "id" and "line". The
  // entries share one table, so keeping the last prefix is enough.
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(", ", start);
    auto tc = splitColumn(
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    table = tc.first;
    cols.push_back(tc.second);
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  // SQLite names the columns and not the index, so the index has to be found from the table and
  // its columns in the order listed.
  std::string index = catalogue.uniqueIndexName(table, cols);
  return SqlError(2601, 14,
                  "Attempt to insert duplicate key row in object '" + shortTable(table) +
                      "' with unique index '" + index + "'");
}

SqlError notNullViolation(const std::string& column) {
  auto tc = splitColumn(column);
  // Rebuilds the three-part name clients expect: "shop.orders" is reported as 'shop.dbo.orders'.
  size_t dot = tc.first.find('.');
  std::string owner = dot == std::string::npos
                          ? tc.first
                          : tc.first.substr(0, dot) + ".dbo." + tc.first.substr(dot + 1);
  return SqlError(515, 16,
                  "Attempt to insert NULL value into column '" + tc.second + "', table '" + owner +
                      "'; column does not allow nulls. Update fails.");
}

SqlError checkViolation(const std::string& name) {
  // The range checks on integer columns are named "dbs_range:<TYPE>:<column>".
  static const std::string RANGE = "dbs_range:";
  // A failed "dbs_range:TINYINT:qty" is reported as an overflow of a TINYINT field, column 'qty'.
  // Other constraint names get the general message 548, so the prefix must match the one used when
  // the tables are created.
  if (startsWith(name, RANGE.c_str())) {
    std::string rest = name.substr(RANGE.size());
    size_t colon = rest.find(':');
    std::string type = rest.substr(0, colon);
    std::string column = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    return SqlError(220, 16,
                    "Arithmetic overflow during implicit conversion of a value to a " + type +
                        " field (column '" + column + "').");
  }
  return SqlError(548, 16, "Check constraint violation occurred (" + name + ").");
}

// A server message raised by one of the engine's SQL functions: "dbs:<n>:<sev>:<text>".
SqlError raisedByFunction(const std::string& m) {
  char* end = nullptr;
  // Skips the four characters of "dbs:". For "dbs:50001:16:Bad value: x" this reads 50001, then
  // 16, and keeps "Bad value: x", so the text may hold colons itself. With no colon after the
  // number, severity is 16 and the whole message is the text.
  long number = std::strtol(m.c_str() + 4, &end, 10);
  long severity = (end && *end == ':') ? std::strtol(end + 1, &end, 10) : 16;
  std::string text = (end && *end == ':') ? std::string(end + 1) : m;
  return SqlError(static_cast<int32_t>(number), static_cast<uint8_t>(severity), text);
}

}  // namespace

SqlError ErrorMapper::map(const SqliteFailure& f, Catalogue& catalogue, int spid,
                          bool creatingIndex) {
  const std::string& m = f.what();
  switch (f.code()) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return uniqueViolation(detail(m), catalogue, creatingIndex);
    case SQLITE_CONSTRAINT_NOTNULL:
      return notNullViolation(detail(m));
    case SQLITE_CONSTRAINT_CHECK:
      return checkViolation(detail(m));
    default:
      break;
  }
  // The low byte of an extended code is its primary code, so SQLITE_BUSY_SNAPSHOT (517) is also
  // seen as SQLITE_BUSY (5).
  const int primary = f.code() & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return SqlError(1205, 13,
                    "Your server command (family id #0, process id #" + std::to_string(spid) +
                        ") encountered a deadlock situation. Please re-run your command.");
  // Constraint kinds not handled above, foreign keys for instance, end here too. Past this point
  // the code is plain SQLITE_ERROR and the text tests can be relied on.
  if (primary != SQLITE_ERROR)
    return SqlError(
        7000, 16,
        "Not supported by this server: the statement failed in the storage engine (" + m + ").");
  // Plain SQLITE_ERROR has no finer code: what went wrong is only in the text.
  if (startsWith(m, "dbs:")) return raisedByFunction(m);
  // SQLite's own depth limits, below this server's for some shapes.
  if (m == "parser stack overflow" || startsWith(m, "Expression tree is too large"))
    NestingLimit::tooDeep();
  if (startsWith(m, "no such table: ")) return SqlError::unknownTable(written(detail(m)));
  if (startsWith(m, "no such column: "))
    return SqlError::unknownColumn(splitColumn(detail(m)).second);
  if (startsWith(m, "ambiguous column name: "))
    return SqlError(209, 16, "Ambiguous column name " + detail(m));
  if (startsWith(m, "near \"")) {
    // In near "FROM": syntax error the token starts at offset 6 and ends at q = 10, giving FROM.
    // The search runs from the end because the token may contain quotes.
    size_t q = m.rfind("\": syntax error");
    std::string near = m.substr(6, q == std::string::npos || q < 6 ? std::string::npos : q - 6);
    // A quoted identifier arrives with its own quotes inside SQLite's; the size test keeps a lone
    // quote from being cut twice.
    if (near.size() >= 2 && near.front() == '"' && near.back() == '"')
      near = near.substr(1, near.size() - 2);
    return SqlError::syntax(near);
  }
  // "index " and "table " are both six characters long, hence substr(6) in both branches.
  if (m.find("already exists") != std::string::npos && startsWith(m, "index "))
    return SqlError(1913, 16, "There is already an index with that name: " + m.substr(6));
  if (m.find("already exists") != std::string::npos && startsWith(m, "table "))
    return SqlError(2714, 16, "There is already an object with that name: " + m.substr(6));
  return SqlError(
      7000, 16,
      "Not supported by this server: the statement failed in the storage engine (" + m + ").");
}

}  // namespace dbs
