// What the packer's table access objects share: affected-row counts of a statement,
// column lookups in a select-list map, and NULL-safe getters.
#pragma once

#include <map>
#include <string>

#include "DaoSupport.h"
#include "SybUtils.h"
#include "SybaseConnection.h"
#include "SybaseResultSet.h"

namespace corvaneDao {

using daoSupport::countedExecute;

inline int columnOf(const std::map<std::string, int>& columns, const std::string& item) {
  auto it = columns.find(item);
  return it == columns.end() ? 0 : it->second;
}

// NULL (and an unknown column) reads as empty text, 0 or 0.0.
inline std::string text(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getStringValue(col) : std::string();
}
inline long number(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getLongValue(col) : 0;
}
inline double real(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getDoubleValue(col) : 0.0;
}
// First character, or the null character for an empty text.
inline char firstChar(const std::string& value) { return value.empty() ? '\0' : value[0]; }
// A one-character code as an SQL literal; the null character is the empty text.
inline std::string quotedChar(char c) {
  return SybUtils::quoteForSQL(c ? std::string(1, c) : std::string());
}
inline std::string sqlText(const std::string& value) { return SybUtils::quoteForSQL(value); }

}  // namespace corvaneDao
