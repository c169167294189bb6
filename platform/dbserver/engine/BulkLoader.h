// Bulk copy in (`insert bulk T`, then the client's rows): the columns the client is
// told to send, and the rows stored as the dialect stores values (char values cut
// and without trailing blanks, date-times as sortable text, exact numerics as text).
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "Catalogue.h"
#include "ResultTypes.h"

namespace dbs {

class BulkLoader {
 public:
  // Throws SqlError when the table cannot take bulk rows (a view, sysprocesses).
  explicit BulkLoader(const TableInfo& table);

  const std::vector<Column>& columns() const { return columns_; }
  // The INSERT statement the rows are bound to.
  const std::string& insertSql() const { return insertSql_; }
  // Binds one row to the prepared insertSql(); throws SqlError for a value the
  // column cannot hold.
  void bind(sqlite3_stmt* insert, const Row& row) const;

 private:
  std::vector<CatalogueColumn> declared_;
  std::vector<Column> columns_;
  std::string insertSql_;
};

}  // namespace dbs
