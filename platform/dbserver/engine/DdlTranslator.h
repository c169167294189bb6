// create/drop of tables, indexes, views and databases. Declared T-SQL type names
// are kept in the SQLite schema (they decide the wire types); keys become unique
// indexes named "db.table.index" so that duplicate-key messages can name them.
#pragma once

#include "TokenUtil.h"
#include "Translation.h"

namespace dbs {

class DdlTranslator {
 public:
  explicit DdlTranslator(TranslationContext& ctx) : ctx_(ctx) {}

  Translation create(const Tokens& t, size_t b, size_t e);
  Translation drop(const Tokens& t, size_t b, size_t e);
  Translation alter(const Tokens& t, size_t b, size_t e);
  // select ... into T ...: `into` is the position of the depth-0 "into". T is created
  // with the select's column types, then filled; the count is the rows stored.
  Translation selectInto(const Tokens& t, size_t b, size_t e, size_t into);

 private:
  Translation createTable(const Tokens& t, size_t i, size_t e);
  Translation createIndex(const Tokens& t, size_t i, size_t e, bool unique);
  Translation createView(const Tokens& t, size_t i, size_t e);
  // One column definition; appends its unique keys to `keys`.
  std::string column(const Tokens& t, size_t b, size_t e, const std::string& table,
                     std::vector<std::pair<std::string, std::vector<std::string>>>& keys);
  static std::string columnSql(const std::string& name, const DeclaredType& decl, bool nullable,
                               const std::string& attributes);
  static std::string createHead(const TableRef& ref);
  // The table a create or select into is to make: its database must exist and
  // the name must still be free.
  TableRef newTable(const DottedName& n);
  std::vector<std::string> keyColumns(const Tokens& t, size_t& i, size_t e);

  TranslationContext& ctx_;
};

}  // namespace dbs
