/*
 * Checks the names and types that describe instrument tables, and builds and frees the linked
 * records that hold them. A loader tests names and maps types first, then builds a table's column
 * list and hands it to a table record, which owns it from then on. The constructors do no checking
 * themselves.
 */
#include "LumbrelTables.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// The comparison is exact and case-sensitive, and type is left untouched on false. "char" and
// "varchar" both give VARCHAR.
bool lumbrelDBType(const char* typeName, DBType& type) {
  static const struct {
    const char* name;
    DBType type;
  } NAMES[] = {{"varchar", VARCHAR},   {"char", VARCHAR}, {"tinyint", TINYINT},
               {"smallint", SMALLINT}, {"int", INT},      {"float", FLOAT},
               {"double", DOUBLE},     {"real", REAL},    {"numeric", NUMERIC},
               {"datetime", DATETIME}};
  if (typeName == nullptr) return false;
  for (const auto& entry : NAMES)
    if (std::strcmp(typeName, entry.name) == 0) {
      type = entry.type;
      return true;
    }
  return false;
}

namespace {

// Checks the half-open range from begin to end; an empty one fails. The casts matter because the
// ctype functions are undefined for negative char values.
bool identifier(const char* begin, const char* end) {
  if (begin == end || std::isdigit(static_cast<unsigned char>(*begin))) return false;
  for (const char* p = begin; p != end; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  return true;
}

}  // namespace

bool lumbrelIsIdentifier(const char* name) {
  return name != nullptr && identifier(name, name + std::strlen(name));
}

bool lumbrelIsTableName(const char* name) {
  if (name == nullptr) return false;
  const char* end = name + std::strlen(name);
  const char* dots = std::strstr(name, "..");
  if (dots == nullptr) return identifier(name, end);
  // "brel..mdfiles" is checked as "brel" and "mdfiles". "..mdfiles" fails on its empty first part,
  // "a..b..c" on the dots left in the second.
  return identifier(name, dots) && identifier(dots + 2, end);
}

obs_columns* lumbrelNewColumn(const char* name, const char* keyword, DBType type,
                              obs_columns* next) {
  // The strings come from strdup and the record from new, so they must be released with free and
  // delete respectively.
  return new obs_columns{strdup(name), strdup(keyword), type, next};
}

obs_tables* lumbrelNewTable(const char* name, const char* instrume, obs_columns* columns,
                            obs_tables* next) {
  return new obs_tables{strdup(name), strdup(instrume), columns, next};
}

void lumbrelFreeColumns(obs_columns* list) {
  while (list) {
    // The link is read before its record is deleted.
    obs_columns* next = list->next;
    std::free(list->name);
    std::free(list->keyword);
    delete list;
    list = next;
  }
}

void lumbrelFreeTables(obs_tables* list) {
  while (list) {
    obs_tables* next = list->next;
    std::free(list->name);
    std::free(list->instrume);
    lumbrelFreeColumns(list->columns);
    delete list;
    list = next;
  }
}
