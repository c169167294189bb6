#include "ErrorMapper.h"

#include <cstdlib>
#include <vector>

namespace dbs {
namespace {

bool startsWith(const std::string& s, const char* p) {
  return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

// "db.table.column" -> ("db.table", "column")
std::pair<std::string, std::string> splitColumn(const std::string& qualified) {
  size_t dot = qualified.rfind('.');
  if (dot == std::string::npos) return {std::string(), qualified};
  return {qualified.substr(0, dot), qualified.substr(dot + 1)};
}

std::string shortTable(const std::string& sqliteName) {
  size_t dot = sqliteName.find('.');
  return dot == std::string::npos ? sqliteName : sqliteName.substr(dot + 1);
}

// "db.t" as T-SQL writes it: "db..t"
std::string written(const std::string& sqliteName) {
  size_t dot = sqliteName.find('.');
  return dot == std::string::npos ? sqliteName
                                  : sqliteName.substr(0, dot) + ".." + sqliteName.substr(dot + 1);
}

}  // namespace

SqlError ErrorMapper::map(const SqliteFailure& f, Catalogue& catalogue, int spid,
                          bool creatingIndex) {
  const std::string& m = f.what();
  const int primary = f.code() & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return SqlError(1205, 13,
                    "Your server command (family id #0, process id #" + std::to_string(spid) +
                        ") encountered a deadlock situation. Please re-run your command.");
  if (startsWith(m, "dbs:")) {
    char* end = nullptr;
    long number = std::strtol(m.c_str() + 4, &end, 10);
    long severity = (end && *end == ':') ? std::strtol(end + 1, &end, 10) : 16;
    std::string text = (end && *end == ':') ? std::string(end + 1) : m;
    return SqlError(static_cast<int32_t>(number), static_cast<uint8_t>(severity), text);
  }
  if (startsWith(m, "UNIQUE constraint failed: ")) {
    std::string list = m.substr(26);
    std::vector<std::string> cols;
    std::string table;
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
    if (creatingIndex) return SqlError(1505, 16, "Create unique index aborted on duplicate key.");
    std::string index = catalogue.uniqueIndexName(table, cols);
    return SqlError(2601, 14,
                    "Attempt to insert duplicate key row in object '" + shortTable(table) +
                        "' with unique index '" + index + "'");
  }
  if (startsWith(m, "NOT NULL constraint failed: ")) {
    auto tc = splitColumn(m.substr(28));
    size_t dot = tc.first.find('.');
    std::string owner = dot == std::string::npos
                            ? tc.first
                            : tc.first.substr(0, dot) + ".dbo." + tc.first.substr(dot + 1);
    return SqlError(515, 16,
                    "Attempt to insert NULL value into column '" + tc.second + "', table '" +
                        owner + "'; column does not allow nulls. Update fails.");
  }
  if (startsWith(m, "CHECK constraint failed: dbs_range:")) {
    std::string rest = m.substr(35);
    size_t colon = rest.find(':');
    std::string type = rest.substr(0, colon);
    std::string column = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    return SqlError(220, 16,
                    "Arithmetic overflow during implicit conversion of a value to a " + type +
                        " field (column '" + column + "').");
  }
  if (startsWith(m, "CHECK constraint failed: "))
    return SqlError(548, 16, "Check constraint violation occurred (" + m.substr(25) + ").");
  if (startsWith(m, "no such table: ")) return SqlError::unknownTable(written(m.substr(15)));
  if (startsWith(m, "no such column: "))
    return SqlError::unknownColumn(splitColumn(m.substr(16)).second);
  if (startsWith(m, "ambiguous column name: "))
    return SqlError(209, 16, "Ambiguous column name " + m.substr(23));
  if (startsWith(m, "near \"")) {
    size_t q = m.rfind("\": syntax error");
    std::string near = m.substr(6, q == std::string::npos || q < 6 ? std::string::npos : q - 6);
    if (near.size() >= 2 && near.front() == '"' && near.back() == '"')
      near = near.substr(1, near.size() - 2);
    return SqlError::syntax(near);
  }
  if (m.find("already exists") != std::string::npos && startsWith(m, "index "))
    return SqlError(1913, 16, "There is already an index with that name: " + m.substr(6));
  if (m.find("already exists") != std::string::npos && startsWith(m, "table "))
    return SqlError(2714, 16, "There is already an object with that name: " + m.substr(6));
  return SqlError(
      7000, 16,
      "Not supported by this server: the statement failed in the storage engine (" + m + ").");
}

}  // namespace dbs
