/*
 * Resolves the table and column names of a query to the SQLite spelling used in the generated
 * text, searching from the innermost scope outwards along outer_. A qualified name goes through
 * findTable() first, while resolve() walks the scopes itself for a bare one. Comparisons ignore
 * case. A name that cannot be placed still comes back as quoted text with `found` false, so the
 * caller has something to emit.
 */
#include "Scope.h"

#include "SqliteHandles.h"

namespace dbs {
namespace {

bool sameName(const std::string& a, const std::string& b) { return lowerCase(a) == lowerCase(b); }

}  // namespace

std::vector<ScopeColumn> ScopeTable::columns() const {
  if (!info) return derived;
  std::vector<ScopeColumn> out;
  for (const auto& c : info->columns) out.push_back({c.name, c.decl.type});
  return out;
}

bool Scope::hasAlias(const std::string& alias) const {
  for (const auto& t : tables_)
    if (sameName(t.alias, alias)) return true;
  return false;
}

// An alias beats a table name within one scope, and an inner scope beats an outer one. The pointer
// leads into the scope's own vector, so a later add() can invalidate it.
const ScopeTable* Scope::findTable(const std::string& q) const {
  for (const Scope* s = this; s; s = s->outer_) {
    for (const auto& t : s->tables_)
      if (!t.alias.empty() && sameName(t.alias, q)) return &t;
    const ScopeTable* byName = nullptr;
    int count = 0;
    for (const auto& t : s->tables_) {
      if (sameName(t.shortName, q) || sameName(t.sqliteName, q)) {
        byName = &t;
        ++count;
      }
    }
    if (count == 1) return byName;
  }
  return nullptr;
}

ResolvedColumn Scope::resolve(const std::vector<std::string>& parts) const {
  ResolvedColumn r;
  r.column = parts.back();
  auto fromTable = [&](const ScopeTable& t) {
    for (const auto& c : t.columns()) {
      if (sameName(c.name, r.column)) {
        r.found = true;
        r.column = c.name;
        r.type = c.type;
        r.sql = t.alias.empty() ? quoteName(c.name) : quoteName(t.alias) + "." + quoteName(c.name);
        return true;
      }
    }
    return false;
  };
  if (parts.size() == 1) {
    for (const Scope* s = this; s; s = s->outer_) {
      const ScopeTable* hit = nullptr;
      int hits = 0;
      for (const auto& t : s->tables_) {
        for (const auto& c : t.columns()) {
          if (sameName(c.name, r.column)) {
            hit = &t;
            ++hits;
            break;
          }
        }
      }
      if (hits == 1) {
        fromTable(*hit);
        return r;
      }
      if (hits > 1) break;  // ambiguous: SQLite reports it
    }
    r.sql = quoteName(r.column);
    return r;
  }
  std::string qualifier;
  if (parts.size() == 2) qualifier = parts[0];
  if (parts.size() == 3) qualifier = parts[1];
  // The owner is left out: [db, "", t, col] looks for "db.t", and the retry below tries plain "t".
  if (parts.size() == 4) qualifier = parts[0] + "." + parts[2];
  const ScopeTable* t = findTable(qualifier);
  if (!t && parts.size() == 4) t = findTable(parts[2]);
  if (t && fromTable(*t)) return r;
  if (t) {
    // The table is known but the column is not, so the table's alias is kept and `found` stays
    // false.
    r.sql = (t->alias.empty() ? std::string() : quoteName(t->alias) + ".") + quoteName(r.column);
    return r;
  }
  r.sql = quoteName(parts.size() == 4 ? parts[2] : qualifier) + "." + quoteName(r.column);
  return r;
}

}  // namespace dbs
